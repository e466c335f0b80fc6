// One playing item as the now-playing sources report it, and the application behind it.
#pragma once

#include "platform/ScriptedPlayer.h"

#include <QString>
#include <cmath>
#include <optional>

struct TrackSource
{
    QString bundleID; // empty when it cannot be determined
    QString displayName;
    std::optional<MediaSource> scripted; // none for an application that is neither player

    bool operator==(const TrackSource &) const = default;

    // The source of a bridge item, from the running application behind its process, if found.
    static TrackSource system(const std::optional<RunningApplication> &application);
    // The source of an item from one of the scripted players.
    static TrackSource player(MediaSource source);
};

struct Track
{
    QString title;
    QString album;
    QString artist;
    double durationSeconds = 0; // 0 when the player reports none
    TrackSource source;

    // Durations count as the same when they differ by less than a millisecond: the bridge
    // writes them with three decimals, the players' signals with finer fractions, and the
    // same item must not be published anew each time one of them reports it.
    static constexpr double kDurationResolutionSeconds = 0.001;
    bool operator==(const Track &other) const
    {
        return title == other.title && album == other.album && artist == other.artist && source == other.source
            && (durationSeconds == other.durationSeconds
                || std::abs(durationSeconds - other.durationSeconds) < kDurationResolutionSeconds);
    }

    // Which item this is: the source's bundle identifier, title, album and artist joined by
    // "|". The duration and the display name play no part.
    QString identity() const;

    // Runs of white space and line breaks become one space; no space at either end.
    static QString oneLine(const QString &text);
};
