// Battery level and power source as published state. The power-source watcher feeds it.
#pragma once

#include "core/SharedInstance.h"

#include <QObject>
#include <functional>

class BatteryMonitor : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BatteryMonitor)

public:
    static BatteryMonitor &shared() { return SharedInstance<BatteryMonitor>::get(); }
    static void resetSharedForTesting() { SharedInstance<BatteryMonitor>::resetForTesting(); }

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

    // Single slot (the last assignment wins), called with the new "on external power"
    // flag when the power source changes after the monitor started.
    const std::function<void(bool)> &onPowerSourceChange() const { return m_onPowerSourceChange; }
    void setOnPowerSourceChange(std::function<void(bool)> callback) { m_onPowerSourceChange = std::move(callback); }

Q_SIGNALS:
    void willChange();
    void percentageChanged();
    void isChargingChanged();
    void isPluggedInChanged();
    void isPresentChanged();

private:
    friend class SharedInstance<BatteryMonitor>;
    BatteryMonitor() = default;

    int m_percentage = 0;
    bool m_isCharging = false;
    bool m_isPluggedIn = false;
    bool m_isPresent = false;
    std::function<void(bool)> m_onPowerSourceChange;
};
