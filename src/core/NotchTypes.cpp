/*
 * Converts the panel's states, tabs and activity kinds to text, and builds, ranks and compares
 * live activities. An activity is a kind plus payload fields, and the factories fill only the
 * fields of their kind. Equality and ranking both start from the kind, so a new kind has to be
 * placed in the switches here as well as in the enum.
 */
#include "core/NotchTypes.h"

QString toString(NotchStatus status)
{
    switch (status) {
    case NotchStatus::closed:
        return QStringLiteral("closed");
    case NotchStatus::peek:
        return QStringLiteral("peek");
    case NotchStatus::opened:
        return QStringLiteral("opened");
    }
    // Reached only by a value outside the enum. Leaving out a default lets the compiler warn when
    // a new state has no case.
    return {};
}

QString toString(NotchTab tab)
{
    return tab == NotchTab::tray ? QStringLiteral("tray") : QStringLiteral("nook");
}

// Exact, case-sensitive inverse of toString(NotchTab); other text, the empty string included,
// gives nullopt so that the caller picks the fallback.
std::optional<NotchTab> notchTabFromString(const QString &raw)
{
    if (raw == QLatin1String("nook"))
        return NotchTab::nook;
    if (raw == QLatin1String("tray"))
        return NotchTab::tray;
    return std::nullopt;
}

LiveActivity LiveActivity::volume(float level, bool muted)
{
    LiveActivity activity;
    activity.kind = Kind::volume;
    activity.volumeLevel = level;
    activity.muted = muted;
    return activity;
}

LiveActivity LiveActivity::fileDrop(int count)
{
    LiveActivity activity;
    activity.kind = Kind::fileDrop;
    activity.fileCount = count;
    return activity;
}

LiveActivity LiveActivity::battery(int level, bool charging)
{
    LiveActivity activity;
    activity.kind = Kind::battery;
    activity.batteryLevel = level;
    activity.charging = charging;
    return activity;
}

// Leaves the payload at its defaults, so of(Kind::volume) equals volume(0, false).
LiveActivity LiveActivity::of(Kind kind)
{
    LiveActivity activity;
    activity.kind = kind;
    return activity;
}

// Under the rule that a peek gives way to one of equal or higher priority, battery (0) may replace
// volume (0) but not update (1), and fileDrop (2) may replace update but not call (3).
int LiveActivity::priority() const
{
    switch (kind) {
    case Kind::call:
    case Kind::hello:
    case Kind::tutorial:
        return 3;
    case Kind::fileDrop:
    case Kind::windowSnap:
        return 2;
    case Kind::update:
        return 1;
    case Kind::volume:
    case Kind::battery:
    case Kind::none:
    case Kind::music:
        return 0;
    }
    return 0;
}

bool LiveActivity::isSticky() const
{
    // Independent of priority: update is sticky at priority 1, while windowSnap is not at 2.
    return kind == Kind::call || kind == Kind::update || kind == Kind::hello || kind == Kind::tutorial;
}

bool LiveActivity::operator==(const LiveActivity &other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Kind::volume:
        // The level is compared exactly, so even the smallest change of volume makes a different
        // activity.
        return volumeLevel == other.volumeLevel && muted == other.muted;
    case Kind::fileDrop:
        return fileCount == other.fileCount;
    case Kind::battery:
        return batteryLevel == other.batteryLevel && charging == other.charging;
    // The remaining kinds have no payload and are equal by kind alone. A new kind with payload
    // needs its own case, or changes to its values would go unnoticed.
    default:
        return true;
    }
}

QString toString(LiveActivity::Kind kind)
{
    using Kind = LiveActivity::Kind;
    switch (kind) {
    case Kind::volume:
        return QStringLiteral("volume");
    case Kind::fileDrop:
        return QStringLiteral("fileDrop");
    case Kind::battery:
        return QStringLiteral("battery");
    case Kind::none:
        return QStringLiteral("none");
    case Kind::music:
        return QStringLiteral("music");
    case Kind::call:
        return QStringLiteral("call");
    case Kind::update:
        return QStringLiteral("update");
    case Kind::hello:
        return QStringLiteral("hello");
    case Kind::tutorial:
        return QStringLiteral("tutorial");
    case Kind::windowSnap:
        return QStringLiteral("windowSnap");
    }
    return {};
}
