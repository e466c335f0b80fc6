// What every notch view shares: redrawing on each change the view model announces, and the
// palette of the kinds of colour the view model names.
#pragma once

#include "core/NotchViewModel.h"

#include <QColor>
#include <functional>

class QObject;

namespace NotchViewing {

// Calls `refresh` on every announced change: synchronously for the view model's own state
// (while `vm.animation()` still tells how to animate it) and for the relayed controller
// changes, which arrive once the controller's new value is in place. Disconnects with
// `context`.
void observe(NotchViewModel &vm, QObject *context, std::function<void()> refresh);

QColor color(NotchViewModel::TimerPillTint tint);
QColor color(NotchViewModel::BatteryTint tint);

} // namespace NotchViewing
