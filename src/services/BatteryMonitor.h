// The internal battery's charge, charging and power source as published state, read from
// the power-source layer on its change notices and by a 60 s backstop; and the symbol that
// draws a battery at a level.
#pragma once

#include "core/SharedInstance.h"
#include "core/TaskSlot.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class BatteryMonitor : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BatteryMonitor)

public:
    static BatteryMonitor &shared() { return SharedInstance<BatteryMonitor>::get(); }
    static void resetSharedForTesting() { SharedInstance<BatteryMonitor>::resetForTesting(); }

    static constexpr qint64 kBackstopIntervalMs = 60000;

    // First refresh (never a power-source callback), change notices and the backstop.
    // Called once at launch; later calls do nothing.
    void start();
    // Reads the power sources; only values that differ are assigned. Unreadable power
    // information (the source left the bus) only clears isAvailable, keeping the last values
    // for nobody to show as current; no internal battery only clears isPresent.
    void refresh();

    // The symbol name for the current state, and for any level.
    QString symbol() const { return symbol(m_percentage, m_isCharging); }
    static QString symbol(int level, bool charging);

    // For the render harness: plugged in follows charging.
    void forceStateForRendering(int percentage, bool charging, bool present);

    int percentage() const { return m_percentage; } // 0…100
    void setPercentage(int percentage);
    bool isCharging() const { return m_isCharging; }
    void setCharging(bool charging);
    // On external power.
    bool isPluggedIn() const { return m_isPluggedIn; }
    void setPluggedIn(bool pluggedIn);
    // The machine has an internal battery.
    bool isPresent() const { return m_isPresent; }
    void setPresent(bool present);
    // The last read of the power source answered; while false the values above are stale.
    bool isAvailable() const { return m_isAvailable; }
    void setAvailable(bool available);

    // Single slot (the last assignment wins), called with the new "on external power"
    // flag when the power source changes after the monitor started. Setters below publish
    // only real changes.
    const std::function<void(bool)> &onPowerSourceChange() const { return m_onPowerSourceChange; }
    void setOnPowerSourceChange(std::function<void(bool)> callback) { m_onPowerSourceChange = std::move(callback); }

Q_SIGNALS:
    void willChange();
    void percentageChanged();
    void isChargingChanged();
    void isPluggedInChanged();
    void isPresentChanged();
    void isAvailableChanged();

private:
    friend class SharedInstance<BatteryMonitor>;
    BatteryMonitor() = default;

    int m_percentage = 100;
    bool m_isCharging = false;
    bool m_isPluggedIn = false;
    bool m_isPresent = false;
    bool m_isAvailable = true;
    std::function<void(bool)> m_onPowerSourceChange;
    bool m_started = false;
    std::unique_ptr<TaskSlot> m_backstop;
};
