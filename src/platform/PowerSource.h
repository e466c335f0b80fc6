// The machine's power supplies: the internal battery's charge and whether mains power
// is connected. UPower over the system bus, else /sys/class/power_supply.
#pragma once

#include <functional>
#include <memory>
#include <optional>

// One reading. The charge is `current` of `max`, in whatever unit the source gives
// (a percentage of 100, or energy or charge counters).
struct PowerReading
{
    bool hasBattery = false;
    double current = 0;
    double max = 100;
    bool charging = false;
    bool onMains = false;

    bool operator==(const PowerReading &) const = default;
};

class PowerSource
{
public:
    virtual ~PowerSource() = default;

    static std::unique_ptr<PowerSource> createSystem();

    // Nothing when the power information cannot be read at all.
    virtual std::optional<PowerReading> read() = 0;
    // Called on the main thread when the supplies may have changed.
    virtual void setChangeHandler(std::function<void()> handler) = 0;
};
