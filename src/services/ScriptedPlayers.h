// The scripts the media controller sends to the two scripted players, and how their answers
// and announcements are read.
#pragma once

#include "platform/ScriptedPlayer.h"
#include "services/Track.h"

#include <QString>
#include <optional>

namespace ScriptedPlayers {

// The words each player's scripts use.
QString applicationName(MediaSource player); // "Spotify", "Music"
QString shuffleProperty(MediaSource player); // "shuffling", "shuffle enabled"
QString repeatProperty(MediaSource player); // "repeating", "song repeat"
QString repeatValue(MediaSource player, bool on); // Spotify "true"/"false", Music "all"/"off"
// Whether the text of a repeat field means repeat on, by the player's own words.
bool repeatIsOn(MediaSource player, const QString &text);

// The script texts.
QString queryScript(MediaSource player);
QString commandScript(MediaSource player, const QString &command);
QString musicArtworkScript(const QString &path);
QString spotifyArtworkScript();

// The requests carrying those scripts.
PlayerRequest queryRequest(MediaSource player);
PlayerRequest playPauseRequest(MediaSource player);
PlayerRequest nextTrackRequest(MediaSource player);
// "previous track", or "back track" for Music.
PlayerRequest previousTrackRequest(MediaSource player);
PlayerRequest shuffleRequest(MediaSource player, bool on);
PlayerRequest repeatRequest(MediaSource player, bool on);
PlayerRequest seekRequest(MediaSource player, double seconds);
PlayerRequest artworkRequest(MediaSource player, const QString &musicArtworkPath);

struct QueryResult
{
    Track track;
    bool playing = false;
    double positionSeconds = 0;
    // Present only when the answer had all eight fields.
    std::optional<bool> shuffle;
    std::optional<bool> repeat;

    bool operator==(const QueryResult &) const = default;
};

// A query answer: "off", too few fields or no answer give nothing.
std::optional<QueryResult> parseQuery(MediaSource player, const std::optional<QString> &answer);

// A player's announcement, read as the media controller applies it.
struct Push
{
    MediaSource player = MediaSource::Spotify;
    QString state; // lower case; empty when missing
    QString name; // raw; empty when missing
    Track track; // built from the announcement (title is oneLine of the name)
    QString artworkUrl; // empty when missing
};
// Nothing for an announcement without user info.
std::optional<Push> readPush(const PlayerPush &push);

} // namespace ScriptedPlayers
