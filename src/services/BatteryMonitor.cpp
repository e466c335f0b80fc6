#include "services/BatteryMonitor.h"

void BatteryMonitor::setPercentage(int percentage)
{
    Q_EMIT willChange();
    m_percentage = percentage;
    Q_EMIT percentageChanged();
}

void BatteryMonitor::setCharging(bool charging)
{
    Q_EMIT willChange();
    m_isCharging = charging;
    Q_EMIT isChargingChanged();
}

void BatteryMonitor::setPluggedIn(bool pluggedIn)
{
    Q_EMIT willChange();
    m_isPluggedIn = pluggedIn;
    Q_EMIT isPluggedInChanged();
}

void BatteryMonitor::setPresent(bool present)
{
    Q_EMIT willChange();
    m_isPresent = present;
    Q_EMIT isPresentChanged();
}
