// A desktop Linux session has no telephony service to watch; say so.
#include "platform/CallService.h"

namespace {

class LinuxCallService final : public CallService
{
public:
    bool open(QString *error) override
    {
        if (error)
            *error = QStringLiteral("calls are not available on this system");
        return false;
    }
    void close() override { }
    std::optional<IncomingCall> ringingCall() const override { return std::nullopt; }
};

} // namespace

std::unique_ptr<CallService> CallService::createSystem()
{
    return std::make_unique<LinuxCallService>();
}
