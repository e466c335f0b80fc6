/*
 * Turns what is known of a playing item into comparable values: its source, with a fallback name
 * when no application is found, a key, and single-line text.
 */
#include "services/Track.h"

namespace {

const QString kSystemDisplayName = QStringLiteral("Now Playing");

} // namespace

TrackSource TrackSource::system(const std::optional<RunningApplication> &application)
{
    TrackSource source {QString(), kSystemDisplayName, std::nullopt};
    if (!application)
        return source;
    source.bundleID = application->bundleId;
    // An application without a name keeps its bundle identifier but shows the fallback name.
    if (!application->displayName.isEmpty())
        source.displayName = application->displayName;
    source.scripted = MediaSources::fromRawValue(source.bundleID);
    return source;
}

TrackSource TrackSource::player(MediaSource source)
{
    return TrackSource {MediaSources::rawValue(source), MediaSources::displayName(source), source};
}

QString Track::identity() const
{
    return source.bundleID + QLatin1Char('|') + title + QLatin1Char('|') + album + QLatin1Char('|') + artist;
}

QString Track::oneLine(const QString &text)
{
    // QChar::isSpace covers Unicode's separators and line breaks, not only ASCII ones.
    QString line;
    line.reserve(text.size());
    bool pendingSpace = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            // A space is only owed here and written before the next visible character, so leading
            // and trailing runs vanish: "  a \n b " gives "a b".
            pendingSpace = !line.isEmpty();
            continue;
        }
        if (pendingSpace)
            line += QLatin1Char(' ');
        pendingSpace = false;
        line += c;
    }
    return line;
}
