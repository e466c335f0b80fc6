// No desktop Linux service sends files to nearby devices: nothing is ever taken.
#include "platform/ShareService.h"

namespace {

class UnavailableShareService final : public ShareService
{
public:
    bool canSend(const QList<QUrl> &) const override { return false; }
    void send(const QList<QUrl> &) override { }
};

} // namespace

std::unique_ptr<ShareService> ShareService::createSystem()
{
    return std::make_unique<UnavailableShareService>();
}
