/*
 * Ties a view's redraw to the view model's change signals, runs the enter and leave animations of
 * a widget, and turns the view model's tints into colours. A transition gives the widget a
 * graphics effect whose phase follows an animator, then ends by removing the effect or deleting
 * the widget. The caller picks only the curve, through `start`.
 */
#include "views/notch/NotchViewing.h"

#include "views/kit/Animator.h"
#include "views/kit/Ink.h"

#include <QPointer>
#include <QWidget>

namespace NotchViewing {

void observe(NotchViewModel &vm, QObject *context, std::function<void()> refresh)
{
    using VM = NotchViewModel;
    // willChange also fires before each published change; the refresh then sees the old
    // state and the matching signal below brings the new one.
    for (auto signal :
        {&VM::willChange, &VM::statusChanged, &VM::tabChanged, &VM::activityChanged, &VM::isDropTargetChanged,
            &VM::isHoveringChanged, &VM::gestureProgressChanged, &VM::snapHighlightChanged, &VM::geometryChanged,
            &VM::artworkPreviewChanged, &VM::showsChargingGlimpseChanged, &VM::nookTakeoverChanged})
        QObject::connect(&vm, signal, context, refresh);
}

void transition(QWidget *widget, bool in, const SlotPhase &hidden, SlotPhaseEffect::Anchor anchor,
    const std::function<void(Animator &animator, double target)> &start)
{
    if (!widget)
        return;
    // The effect owns the animator; the end runs on a later turn, never inside the
    // animator's own callback.
    struct Holder : QObject
    {
        using QObject::QObject;
        Animator animator;
    };
    auto *effect = new SlotPhaseEffect(anchor, widget);
    auto *holder = new Holder(effect);
    Animator &animator = holder->animator;
    // A shown value of 0 gives `hidden` and 1 gives the widget as it is normally drawn, so
    // entering runs 0 to 1 and leaving 1 to 0.
    auto phaseAt = [hidden](double shown) { return SlotPhase::mix(hidden, SlotPhase {}, shown); };
    animator.jumpTo(in ? 0 : 1);
    effect->setPhase(phaseAt(animator.value()));
    // The widget takes ownership and deletes an effect it already had, which ends that effect's
    // animator too.
    widget->setGraphicsEffect(effect);
    auto end = [widget = QPointer<QWidget>(widget), in] {
        if (!widget)
            return;
        if (in)
            widget->setGraphicsEffect(nullptr);
        else
            delete widget.data();
    };
    animator.setOnFrame([effect, &animator, phaseAt] { effect->setPhase(phaseAt(animator.value())); });
    animator.setOnFinished([widget, end] { QMetaObject::invokeMethod(widget, end, Qt::QueuedConnection); });
    start(animator, in ? 1 : 0);
    // A leaving widget is deleted before this returns, so callers must not use it afterwards. An
    // end queued as well does no harm: it is dropped with its widget, or clears an effect already
    // gone.
    if (!animator.isRunning()) // at its end at once (render mode)
        end();
}

QColor color(NotchViewModel::TimerPillTint tint)
{
    switch (tint) {
    case NotchViewModel::TimerPillTint::overdue:
        return Ink::overdue();
    case NotchViewModel::TimerPillTint::running:
        return Ink::primary();
    case NotchViewModel::TimerPillTint::paused:
        return Ink::secondary();
    }
    return Ink::secondary();
}

QColor color(NotchViewModel::BatteryTint tint)
{
    switch (tint) {
    case NotchViewModel::BatteryTint::charging:
        return QColor::fromRgbF(0.3, 0.85, 0.39);
    case NotchViewModel::BatteryTint::low:
        return QColor::fromRgbF(1.0, 0.35, 0.3);
    case NotchViewModel::BatteryTint::normal:
        return Ink::secondary();
    }
    return Ink::secondary();
}

} // namespace NotchViewing
