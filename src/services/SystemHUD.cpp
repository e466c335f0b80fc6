/*
 * Answers each status question by reading one stored flag and gating it on the age of the helper's
 * heartbeat, so a flag left true by a helper that has stopped writing turns false once the
 * heartbeat goes stale.
 */
#include "services/SystemHUD.h"

#include "core/Defaults.h"

#include <QDateTime>

namespace {

SystemHUD::Clock &clockOverride()
{
    static SystemHUD::Clock clock;
    return clock;
}

bool freshFlag(const char *key)
{
    return SystemHUD::heartbeatIsFresh() && Defaults::standard().boolValue(QString::fromLatin1(key));
}

} // namespace

double SystemHUD::now()
{
    if (clockOverride())
        return clockOverride()();
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

void SystemHUD::setClockForTesting(Clock clock)
{
    clockOverride() = std::move(clock);
}

bool SystemHUD::heartbeatIsFresh()
{
    const double heartbeat = Defaults::standard().doubleValue(QStringLiteral("helperHeartbeat"));
    // With now() at 100, a heartbeat of 91 is fresh and one of 90 is stale.
    return heartbeat > 0 && now() - heartbeat < kHeartbeatFreshSeconds;
}

bool SystemHUD::isActive()
{
    return freshFlag("helperTapActive");
}

bool SystemHUD::isTrusted()
{
    return freshFlag("helperTrusted");
}
