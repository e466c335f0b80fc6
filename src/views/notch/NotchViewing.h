// What every notch view shares: redrawing on each change the view model announces, and the
// palette of the kinds of colour the view model names.
#pragma once

#include "model/NotchViewModel.h"
#include "views/kit/SlotPhaseEffect.h"

#include <QColor>
#include <functional>

class Animator;
class QObject;
class QWidget;

namespace NotchViewing {

// Calls `refresh` on every announced change: synchronously for the view model's own state
// (while `vm.animation()` still tells how to animate it) and for the relayed controller
// changes, which arrive once the controller's new value is in place. Disconnects with
// `context`.
void observe(NotchViewModel &vm, QObject *context, std::function<void()> refresh);

// Brings `widget` in from `hidden` to how it is drawn, or, when `in` is false, takes it out to
// `hidden` and then deletes it. `start` sets the animator off towards the target it is given.
// Under the render flag the widget lands at its end at once.
void transition(QWidget *widget, bool in, const SlotPhase &hidden, SlotPhaseEffect::Anchor anchor,
    const std::function<void(Animator &animator, double target)> &start);

QColor color(NotchViewModel::TimerPillTint tint);
QColor color(NotchViewModel::BatteryTint tint);

} // namespace NotchViewing
