// The trackpad's haptic performer.
#pragma once

#include <memory>

class HapticEngine
{
public:
    virtual ~HapticEngine() = default;

    // Whether this system can play haptic taps at all.
    virtual bool isAvailable() const = 0;
    // One level-change tap, now (not at the next drawing).
    virtual void performLevelChange() = 0;
    // One alignment tap (the light tick of snapping into place), now.
    virtual void performAlignment() = 0;

    static std::unique_ptr<HapticEngine> createSystem();
};
