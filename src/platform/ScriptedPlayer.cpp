// The scripted players' fixed words.
#include "platform/ScriptedPlayer.h"

QString MediaSources::rawValue(MediaSource source)
{
    // Every value other than Spotify takes the Music branch, here and in settingsValue and
    // displayName, so a third player must be handled in each of them.
    return source == MediaSource::Spotify ? QStringLiteral("com.spotify.client") : QStringLiteral("com.apple.Music");
}

std::optional<MediaSource> MediaSources::fromRawValue(const QString &bundleId)
{
    // The ids are written only in rawValue, which keeps the two directions in step. The comparison
    // is case-sensitive, and an unknown id gives nothing.
    for (MediaSource source : kAll) {
        if (rawValue(source) == bundleId)
            return source;
    }
    return std::nullopt;
}

QString MediaSources::settingsValue(MediaSource source)
{
    return source == MediaSource::Spotify ? QStringLiteral("spotify") : QStringLiteral("music");
}

QString MediaSources::displayName(MediaSource source)
{
    return source == MediaSource::Spotify ? QStringLiteral("Spotify") : QStringLiteral("Apple Music");
}

QStringList MediaSources::desktopEntryIds(MediaSource source)
{
    if (source != MediaSource::Spotify)
        return {};
    return {rawValue(source), QStringLiteral("spotify"), QStringLiteral("spotify_spotify")};
}
