#include "views/notch/NotchViewing.h"

#include "views/kit/Ink.h"

#include <QObject>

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
