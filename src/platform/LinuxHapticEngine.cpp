// Desktop Linux has no haptic trackpad to drive: taps are dropped and the engine says it
// is unavailable, so settings can tell the user.
#include "platform/HapticEngine.h"

namespace {

class LinuxHapticEngine final : public HapticEngine
{
public:
    bool isAvailable() const override { return false; }
    void performLevelChange() override { }
    void performAlignment() override { }
};

} // namespace

std::unique_ptr<HapticEngine> HapticEngine::createSystem()
{
    return std::make_unique<LinuxHapticEngine>();
}
