/*
 * Keeps published battery state in step with what PowerSource reports. start reads once, then
 * subscribes to change notices and begins a repeating poll, both of which lead back to refresh.
 * refresh passes a reading through the setters, which share one helper that signals only real
 * differences.
 */
#include "services/BatteryMonitor.h"

#include "core/Polling.h"
#include "platform/Platform.h"
#include "platform/PowerSource.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {

// Assigns and publishes only a real change.
template<class T, class Signal> void assign(BatteryMonitor *monitor, T &field, T value, Signal changed)
{
    if (field == value)
        return;
    // willChange goes out while the field still holds the old value, the specific signal once it
    // holds the new one.
    Q_EMIT monitor->willChange();
    field = value;
    Q_EMIT(monitor->*changed)();
}

} // namespace

void BatteryMonitor::setPercentage(int percentage)
{
    assign(this, m_percentage, percentage, &BatteryMonitor::percentageChanged);
}

void BatteryMonitor::setCharging(bool charging)
{
    assign(this, m_isCharging, charging, &BatteryMonitor::isChargingChanged);
}

void BatteryMonitor::setPluggedIn(bool pluggedIn)
{
    assign(this, m_isPluggedIn, pluggedIn, &BatteryMonitor::isPluggedInChanged);
}

void BatteryMonitor::setPresent(bool present)
{
    assign(this, m_isPresent, present, &BatteryMonitor::isPresentChanged);
}

void BatteryMonitor::setAvailable(bool available)
{
    assign(this, m_isAvailable, available, &BatteryMonitor::isAvailableChanged);
}

void BatteryMonitor::start()
{
    // The backstop doubles as the mark that start has already run.
    if (m_backstop)
        return;
    // With m_started still false, the first refresh never calls onPowerSourceChange.
    refresh();
    m_started = true;
    QPointer<BatteryMonitor> self(this);
    Platform::shared().get<PowerSource>().setChangeHandler([self] {
        if (self)
            self->refresh();
    });
    m_backstop = std::make_unique<TaskSlot>();
    Polling::every(*m_backstop, Scheduler::shared(), kBackstopIntervalMs, [this] { refresh(); });
}

void BatteryMonitor::refresh()
{
    const auto reading = Platform::shared().get<PowerSource>().read();
    if (!reading) {
        setAvailable(false);
        return;
    }
    setAvailable(true);
    if (!reading->hasBattery) {
        setPresent(false);
        return;
    }
    // Halves round away from zero: 1 of 200 is 1 %. A worn battery reports more than its last
    // full charge; a charge that is not a number leaves the level as it was.
    const double ratio = reading->max > 0 ? reading->current / reading->max * 100.0 : 0;
    // Worked out before setPluggedIn overwrites the old value it compares with.
    const bool changed = m_started && reading->onMains != m_isPluggedIn;
    // Clamped before rounding: 52 of 50 is 104 %, stored as 100. A max of 0 gives a ratio of 0,
    // which does set the level.
    if (std::isfinite(ratio))
        setPercentage(static_cast<int>(std::lround(std::clamp(ratio, 0.0, 100.0))));
    setCharging(reading->charging);
    setPluggedIn(reading->onMains);
    setPresent(true);
    // Comes last, so the callback finds every field already updated.
    if (changed && m_onPowerSourceChange)
        m_onPowerSourceChange(reading->onMains);
}

QString BatteryMonitor::symbol(int level, bool charging)
{
    if (charging)
        return QStringLiteral("battery.100percent.bolt");
    // The limits lie about halfway between quarters, so each level gets the nearest picture: 37
    // shows 25 percent, 38 shows 50.
    if (level < 13)
        return QStringLiteral("battery.0percent");
    if (level < 38)
        return QStringLiteral("battery.25percent");
    if (level < 63)
        return QStringLiteral("battery.50percent");
    if (level < 88)
        return QStringLiteral("battery.75percent");
    return QStringLiteral("battery.100percent");
}

void BatteryMonitor::forceStateForRendering(int percentage, bool charging, bool present)
{
    setPercentage(percentage);
    setCharging(charging);
    setPluggedIn(charging);
    setPresent(present);
    setAvailable(true);
}
