/*
 * Builds the AppleScript texts for Spotify and Music, wraps them in PlayerRequest values and reads
 * what the players send back. queryScript and parseQuery are the two ends of one format, eight
 * fields in a fixed order, so a change to one needs the same change in the other. Player commands
 * go through commandRequest, while query and artwork requests are filled in directly. readPush is
 * the second way in: it builds the same kind of Track from an announcement's user info. Nothing
 * here runs a script or keeps state between calls.
 */
#include "services/ScriptedPlayers.h"

#include "core/DecimalText.h"
#include "core/JSON.h"

#include <QStringList>
#include <cmath>

namespace ScriptedPlayers {
namespace {

// The same character that queryScript names as character id 31. A printable separator could occur
// in a title and shift the fields after it.
const QChar kSeparator(0x1F);

QString lines(const QStringList &list)
{
    return list.join(QLatin1Char('\n'));
}

// A whole decimal number in the C locale, or 0; "inf", "nan" and overflows read as 0 too.
double decimalOrZero(const QString &text)
{
    const double number = JSON(QJsonValue(text)).doubleValue().value_or(0);
    return std::isfinite(number) ? number : 0;
}

// Fills in what the commands share; the shuffle, repeat and seek requests then add their argument
// as a typed value beside the script text.
PlayerRequest commandRequest(MediaSource player, PlayerRequest::Command command, const QString &words)
{
    PlayerRequest request;
    request.kind = PlayerRequest::Kind::Command;
    request.player = player;
    request.command = command;
    request.script = commandScript(player, words);
    return request;
}

QString trueOrFalse(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A user-info value of the expected kind, else nothing.
std::optional<QString> textValue(const QVariantMap &info, const QString &key)
{
    const QVariant value = info.value(key);
    // The stored type decides, because QVariant would also render a number as text. A missing key
    // yields an invalid value and ends here too.
    if (value.userType() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<double> numberValue(const QVariantMap &info, const QString &key)
{
    const QVariant value = info.value(key);
    switch (value.userType()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        if (!std::isfinite(value.toDouble()))
            return std::nullopt;
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

} // namespace

QString applicationName(MediaSource player)
{
    return player == MediaSource::Spotify ? QStringLiteral("Spotify") : QStringLiteral("Music");
}

QString shuffleProperty(MediaSource player)
{
    return player == MediaSource::Spotify ? QStringLiteral("shuffling") : QStringLiteral("shuffle enabled");
}

QString repeatProperty(MediaSource player)
{
    return player == MediaSource::Spotify ? QStringLiteral("repeating") : QStringLiteral("song repeat");
}

// Spotify takes a Boolean but Music takes a mode, and on maps to "all", so repeating a single song
// is not requested from here.
QString repeatValue(MediaSource player, bool on)
{
    if (player == MediaSource::Spotify)
        return trueOrFalse(on);
    return on ? QStringLiteral("all") : QStringLiteral("off");
}

bool repeatIsOn(MediaSource player, const QString &text)
{
    const QString word = text.trimmed().toLower();
    // Music has more than one word for repeat being on, so "one" counts as well as "all"; only
    // blank text and "off" mean off.
    if (player == MediaSource::Music)
        return !word.isEmpty() && word != QLatin1String("off");
    return word == QLatin1String("true");
}

// The running test comes first because telling an application to do something would launch it. A
// player that is not running or is stopped, or a track that cannot be read, answers "off", which
// parseQuery turns into no result. The text item delimiters are global to the script, so they are
// put back after the join.
QString queryScript(MediaSource player)
{
    const QString name = applicationName(player);
    return lines({
        QStringLiteral("if application \"%1\" is running then").arg(name),
        QStringLiteral("    tell application \"%1\"").arg(name),
        QStringLiteral("        set playerState to (player state as text)"),
        QStringLiteral("        if playerState is \"stopped\" then return \"off\""),
        QStringLiteral("        try"),
        QStringLiteral("            set theTrack to current track"),
        QStringLiteral("            set sepChar to (character id 31)"),
        QStringLiteral("            set fields to {playerState, (name of theTrack) as text, (artist of theTrack) as "
                       "text, (album of theTrack) as text, (duration of theTrack) as text, (player position) as text, "
                       "(%1) as text, (%2) as text}")
            .arg(shuffleProperty(player), repeatProperty(player)),
        QStringLiteral("            set AppleScript's text item delimiters to sepChar"),
        QStringLiteral("            set joined to fields as text"),
        QStringLiteral("            set AppleScript's text item delimiters to \"\""),
        QStringLiteral("            return joined"),
        QStringLiteral("        on error"),
        QStringLiteral("            return \"off\""),
        QStringLiteral("        end try"),
        QStringLiteral("    end tell"),
        QStringLiteral("else"),
        QStringLiteral("    return \"off\""),
        QStringLiteral("end if"),
    });
}

// The command is inserted as it stands and must already be valid AppleScript. When the player is
// not running, the script does nothing rather than start it.
QString commandScript(MediaSource player, const QString &command)
{
    const QString name = applicationName(player);
    return lines({
        QStringLiteral("if application \"%1\" is running then").arg(name),
        QStringLiteral("    tell application \"%1\" to %2").arg(name, command),
        QStringLiteral("end if"),
    });
}

// Answers with the path once the picture's bytes are in the file, and with empty text on failure.
// The file's end is set to 0 before writing, so a shorter picture leaves no tail of a longer one.
// The error branch closes the file because one left open can make the next open fail. The path
// stands between double quotes unescaped, so it must contain neither quotes nor backslashes.
QString musicArtworkScript(const QString &path)
{
    return lines({
        QStringLiteral("if application \"Music\" is not running then return \"\""),
        QStringLiteral("tell application \"Music\""),
        QStringLiteral("    try"),
        QStringLiteral("        set artData to raw data of artwork 1 of current track"),
        QStringLiteral("    on error"),
        QStringLiteral("        return \"\""),
        QStringLiteral("    end try"),
        QStringLiteral("end tell"),
        QStringLiteral("try"),
        QStringLiteral("    set fileRef to open for access (POSIX file \"%1\") with write permission").arg(path),
        QStringLiteral("    set eof fileRef to 0"),
        QStringLiteral("    write artData to fileRef"),
        QStringLiteral("    close access fileRef"),
        QStringLiteral("on error"),
        QStringLiteral("    try"),
        QStringLiteral("        close access (POSIX file \"%1\")").arg(path),
        QStringLiteral("    end try"),
        QStringLiteral("    return \"\""),
        QStringLiteral("end try"),
        QStringLiteral("return \"%1\"").arg(path),
    });
}

// Spotify gives an address instead of picture bytes, so no file is involved here.
QString spotifyArtworkScript()
{
    return lines({
        QStringLiteral("if application \"Spotify\" is running then"),
        QStringLiteral("    tell application \"Spotify\""),
        QStringLiteral("        try"),
        QStringLiteral("            return artwork url of current track"),
        QStringLiteral("        on error"),
        QStringLiteral("            return \"\""),
        QStringLiteral("        end try"),
        QStringLiteral("    end tell"),
        QStringLiteral("else"),
        QStringLiteral("    return \"\""),
        QStringLiteral("end if"),
    });
}

PlayerRequest queryRequest(MediaSource player)
{
    PlayerRequest request;
    request.kind = PlayerRequest::Kind::Query;
    request.player = player;
    request.script = queryScript(player);
    return request;
}

PlayerRequest playPauseRequest(MediaSource player)
{
    return commandRequest(player, PlayerRequest::Command::PlayPause, QStringLiteral("playpause"));
}

PlayerRequest nextTrackRequest(MediaSource player)
{
    return commandRequest(player, PlayerRequest::Command::NextTrack, QStringLiteral("next track"));
}

PlayerRequest previousTrackRequest(MediaSource player)
{
    // In Music, "back track" first returns to the start of the current song, whereas its "previous
    // track" goes straight to the one before.
    const QString words
        = player == MediaSource::Music ? QStringLiteral("back track") : QStringLiteral("previous track");
    return commandRequest(player, PlayerRequest::Command::PreviousTrack, words);
}

PlayerRequest shuffleRequest(MediaSource player, bool on)
{
    // Turning shuffle on gives "set shuffle enabled to true" for Music and "set shuffling to true"
    // for Spotify.
    PlayerRequest request = commandRequest(player, PlayerRequest::Command::SetShuffle,
        QStringLiteral("set %1 to %2").arg(shuffleProperty(player), trueOrFalse(on)));
    request.flag = on;
    return request;
}

PlayerRequest repeatRequest(MediaSource player, bool on)
{
    // Turning repeat on gives "set song repeat to all" for Music and "set repeating to true" for
    // Spotify.
    PlayerRequest request = commandRequest(player, PlayerRequest::Command::SetRepeat,
        QStringLiteral("set %1 to %2").arg(repeatProperty(player), repeatValue(player, on)));
    request.flag = on;
    return request;
}

PlayerRequest seekRequest(MediaSource player, double seconds)
{
    // The position is passed on as given, without a clamp to zero or to the track's length.
    PlayerRequest request = commandRequest(player, PlayerRequest::Command::SetPosition,
        QStringLiteral("set player position to %1").arg(DecimalText::shortest(seconds)));
    request.seconds = seconds;
    return request;
}

PlayerRequest artworkRequest(MediaSource player, const QString &musicArtworkPath)
{
    PlayerRequest request;
    request.kind = PlayerRequest::Kind::Artwork;
    request.player = player;
    // Only Music uses the path; for Spotify the argument is ignored and artworkPath keeps its
    // default.
    if (player == MediaSource::Music) {
        request.artworkPath = musicArtworkPath;
        request.script = musicArtworkScript(musicArtworkPath);
    } else {
        request.script = spotifyArtworkScript();
    }
    return request;
}

std::optional<QueryResult> parseQuery(MediaSource player, const std::optional<QString> &answer)
{
    if (!answer)
        return std::nullopt;
    // Empty fields are kept; the trailing line feed stays on the last one.
    const QStringList fields = answer->split(kSeparator);
    // Six is the least that reaches the position at index 5. The prefix test still matches when a
    // line feed follows "off".
    if (fields.size() < 6 || fields.first().startsWith(QLatin1String("off")))
        return std::nullopt;
    QueryResult result;
    result.track.title = Track::oneLine(fields[1]);
    result.track.artist = Track::oneLine(fields[2]);
    result.track.album = Track::oneLine(fields[3]);
    const double duration = decimalOrZero(fields[4]);
    // Spotify reports milliseconds and Music seconds: 215000 from Spotify becomes 215.
    result.track.durationSeconds = player == MediaSource::Spotify ? duration / 1000 : duration;
    result.track.source = TrackSource::player(player);
    result.positionSeconds = decimalOrZero(fields[5].trimmed());
    // With fewer than eight fields both options stay unset, so a reader can tell unknown from off.
    if (fields.size() >= 8) {
        result.shuffle = fields[6].trimmed().toLower() == QLatin1String("true");
        result.repeat = repeatIsOn(player, fields[7]);
    }
    // Any other state, such as "paused", counts as not playing.
    result.playing = fields.first().startsWith(QLatin1String("playing"));
    return result;
}

std::optional<Push> readPush(const PlayerPush &push)
{
    if (push.userInfo.isEmpty())
        return std::nullopt;
    Push read;
    // The match is case-sensitive, and a name without "spotify" is taken for Music.
    read.player = push.name.contains(QLatin1String("spotify")) ? MediaSource::Spotify : MediaSource::Music;
    read.state = textValue(push.userInfo, QStringLiteral("Player State")).value_or(QString()).toLower();
    read.name = textValue(push.userInfo, QStringLiteral("Name")).value_or(QString());
    read.track.title = Track::oneLine(read.name);
    read.track.album = Track::oneLine(textValue(push.userInfo, QStringLiteral("Album")).value_or(QString()));
    read.track.artist = Track::oneLine(textValue(push.userInfo, QStringLiteral("Artist")).value_or(QString()));
    // "Total Time" is read only when "Duration" is missing or not a finite number; a "Duration" of
    // 0 stands. Unlike in parseQuery, both players' values are divided by 1000.
    const auto milliseconds = numberValue(push.userInfo, QStringLiteral("Duration"))
                                  .value_or(numberValue(push.userInfo, QStringLiteral("Total Time")).value_or(0));
    read.track.durationSeconds = milliseconds / 1000;
    read.track.source = TrackSource::player(read.player);
    read.artworkUrl = textValue(push.userInfo, QStringLiteral("Artwork URL")).value_or(QString());
    return read;
}

} // namespace ScriptedPlayers
