// The two music players the program drives directly, and the identity of any running media
// player. The player scripts keep their scripted form for the record; the Linux backend
// answers each request in the scripts' own output format over MPRIS.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <array>
#include <functional>
#include <memory>
#include <optional>

// Spotify, then Music: also the order in which the poll asks them.
enum class MediaSource { Spotify, Music };

namespace MediaSources {

inline constexpr std::array<MediaSource, 2> kAll = {MediaSource::Spotify, MediaSource::Music};

// The player's bundle identifier ("com.spotify.client"), the enumeration's raw value.
QString rawValue(MediaSource source);
std::optional<MediaSource> fromRawValue(const QString &bundleId);
// The word Settings::preferredMediaSource uses for this player alone ("spotify").
QString settingsValue(MediaSource source);
// The name shown to the user ("Spotify", "Apple Music").
QString displayName(MediaSource source);
// The desktop-entry ids the player is installed under on Linux, most usual first: the raw
// value itself (Flatpak's id differs from it only in case), then the distribution package's
// and the snap's. Empty for a player that has no Linux version.
QStringList desktopEntryIds(MediaSource source);

} // namespace MediaSources

// One script for one player. `script` is the player script's text; the backend acts on the
// structured fields.
struct PlayerRequest
{
    enum class Kind {
        // Answers "off", or eight fields joined by U+001F: state, name, artist, album,
        // duration (Spotify milliseconds, Music seconds), position, shuffle, repeat.
        Query,
        // Runs `command`; answers nothing of interest.
        Command,
        // Spotify: answers the current track's artwork address, or nothing.
        // Music: writes the artwork to `artworkPath` and answers that path, or nothing.
        Artwork,
    };
    enum class Command { None, PlayPause, NextTrack, PreviousTrack, SetShuffle, SetRepeat, SetPosition };

    Kind kind = Kind::Query;
    MediaSource player = MediaSource::Spotify;
    Command command = Command::None;
    bool flag = false; // SetShuffle, SetRepeat
    double seconds = 0; // SetPosition
    QString artworkPath; // Music's Artwork
    QString script;

    bool operator==(const PlayerRequest &) const = default;
};

// A player's own announcement of a change, as its notification carries it.
struct PlayerPush
{
    QString name; // "com.spotify.client.PlaybackStateChanged", "com.apple.Music.playerInfo"
    QVariantMap userInfo; // "Player State", "Name", "Artist", "Album", "Duration" (ms), "Artwork URL"

    bool operator==(const PlayerPush &) const = default;
};

// A running application found by its process identifier.
struct RunningApplication
{
    QString bundleId; // empty when the application has none
    QString displayName; // empty when it has none

    bool operator==(const RunningApplication &) const = default;
};

class ScriptedPlayer
{
public:
    using Answer = std::function<void(std::optional<QString>)>;

    virtual ~ScriptedPlayer() = default;

    // Whether this system has the player at all; a player that is not available never runs.
    virtual bool isAvailable(MediaSource player) const = 0;
    virtual bool isRunning(MediaSource player) const = 0;
    // Runs the request and calls `answer` later on the main thread with the output, or
    // nothing when it failed. Never calls it before returning.
    virtual void run(const PlayerRequest &request, Answer answer) = 0;
    // The players' announcements, delivered on the main thread.
    virtual void setPushHandler(std::function<void(const PlayerPush &)> handler) = 0;
    // The running application with this process identifier, if any. Never waits on the
    // main thread: answers before returning when it is known, later (on the main thread)
    // when it has to be found out.
    virtual void findApplication(qint64 pid, std::function<void(std::optional<RunningApplication>)> answer) = 0;
    // The desktop entry the running player says it was started from (MPRIS DesktopEntry);
    // empty while it is not running or does not say.
    virtual QString desktopEntry(MediaSource player) const
    {
        Q_UNUSED(player)
        return {};
    }

    static std::unique_ptr<ScriptedPlayer> createSystem();
};
