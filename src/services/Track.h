// One playing item as the now-playing sources report it, and the application behind it.
#pragma once

#include "platform/ScriptedPlayer.h"

#include <QString>
#include <optional>

struct TrackSource
{
    QString bundleID; // empty when it cannot be determined
    QString displayName;
    std::optional<MediaSource> scripted; // none for an application that is neither player

    bool operator==(const TrackSource &) const = default;

    // The source of a bridge item: the running application with that process identifier.
    static TrackSource system(qint64 pid);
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

    bool operator==(const Track &other) const = default;

    // Which item this is: the source's bundle identifier, title, album and artist joined by
    // "|". The duration and the display name play no part.
    QString identity() const;

    // Runs of white space and line breaks become one space; no space at either end.
    static QString oneLine(const QString &text);
};
