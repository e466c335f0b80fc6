#include "core/WallClock.h"

namespace {

class SystemWallClock final : public WallClock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

WallClock *s_override = nullptr;

} // namespace

WallClock &WallClock::shared()
{
    if (s_override)
        return *s_override;
    static SystemWallClock clock;
    return clock;
}

void WallClock::setShared(WallClock *clock)
{
    s_override = clock;
}
