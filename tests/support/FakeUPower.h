// UPower on a test's private bus: the daemon's OnBattery and a fixed set of devices,
// with PropertiesChanged signals when a test changes them.
#pragma once

#include "support/FakeBusPeer.h"

#include <QMutex>
#include <QString>
#include <map>

class FakeUPower
{
public:
    // UPower's Device.Type and Device.State values used here.
    static constexpr uint kLinePower = 1;
    static constexpr uint kBattery = 2;
    static constexpr uint kCharging = 1;
    static constexpr uint kDischarging = 2;
    static constexpr uint kFullyCharged = 4;

    struct Device
    {
        uint type = kBattery;
        bool powerSupply = true;
        double percentage = 0;
        uint state = kDischarging;
    };

    // Devices are published in the order given, under /org/freedesktop/UPower/devices/<name>.
    FakeUPower(PrivateBus &bus, bool onBattery, const std::vector<std::pair<QString, Device>> &devices);
    bool isServing() const { return m_serving; }

    void setOnBattery(bool onBattery);
    void setDevice(const QString &name, const Device &device);

    // Shared with the objects on the peer's thread.
    struct State
    {
        mutable QMutex mutex;
        bool onBattery = false;
        std::map<QString, Device> devices;
        QStringList order;
    };

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
    FakeBusPeer m_peer;
    bool m_serving = false;
};
