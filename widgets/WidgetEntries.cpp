/*
 * Maps the widget kinds and families to names, sizes and texts, and builds the entries that the
 * widgets draw. The current entries are read through WidgetDataStore on each call and stamped with
 * the time passed in; nothing is cached here. A file that gives nothing becomes an entry without a
 * snapshot or with an empty list, so callers get something to draw either way. The sample entries
 * read no file.
 */
#include "WidgetEntries.h"

#include "WidgetDataStore.h"
#include "core/PictureDecoder.h"

#include <QCoreApplication>

namespace WidgetKinds {

// These names are fixed and untranslated because kindFromName compares incoming text with them;
// displayName gives the translated text.
QString kindName(WidgetKind kind)
{
    return kind == WidgetKind::NowPlaying ? QStringLiteral("NowPlayingWidget") : QStringLiteral("TodoWidget");
}

// Searches by kindName, so the two directions cannot drift apart. The match is case-sensitive, and
// an unknown name gives nothing.
std::optional<WidgetKind> kindFromName(const QString &name)
{
    for (WidgetKind kind : kAll) {
        if (kindName(kind) == name)
            return kind;
    }
    return std::nullopt;
}

QString displayName(WidgetKind kind)
{
    return kind == WidgetKind::NowPlaying ? QCoreApplication::translate("DesktopWidgets", "Now Playing")
                                          : QCoreApplication::translate("DesktopWidgets", "To-dos");
}

QString description(WidgetKind kind)
{
    return kind == WidgetKind::NowPlaying
        ? QCoreApplication::translate(
            "DesktopWidgets", "Shows what Quillbeam has open right now, right on your Desktop.")
        : QCoreApplication::translate("DesktopWidgets", "Your Quillbeam to-do list, on your Desktop.");
}

QString familyName(WidgetFamily family)
{
    return family == WidgetFamily::Small ? QStringLiteral("small") : QStringLiteral("medium");
}

std::optional<WidgetFamily> familyFromName(const QString &name)
{
    // Case is ignored by lowering first: "systemSmall" becomes "systemsmall" and gives Small.
    const QString lower = name.toLower();
    if (lower == u"small" || lower == u"systemsmall")
        return WidgetFamily::Small;
    if (lower == u"medium" || lower == u"systemmedium")
        return WidgetFamily::Medium;
    return std::nullopt;
}

QSize familySize(WidgetFamily family)
{
    return family == WidgetFamily::Small ? QSize(170, 170) : QSize(364, 170);
}

} // namespace WidgetKinds

namespace WidgetEntries {

NowPlayingEntry currentNowPlaying(const QDateTime &now)
{
    NowPlayingEntry entry {now, WidgetDataStore::readSnapshot(WidgetDataStore::nowPlayingPath()), {}};
    // The picture file is ignored unless the snapshot claims one, so a leftover picture is not
    // shown with a track that has none.
    if (entry.snapshot && entry.snapshot->hasArtwork) {
        // The store has already held the file to its own cap; the decoder takes what it read.
        if (const std::optional<QByteArray> bytes = WidgetDataStore::readArtwork(WidgetDataStore::artworkPath()))
            entry.artwork = PictureDecoder::image(*bytes, {.maxBytes = bytes->size()});
    }
    return entry;
}

TodoEntry currentTodos(const QDateTime &now)
{
    // From here on, a missing or broken file looks the same as an empty list.
    return {now, WidgetDataStore::readTodos(WidgetDataStore::todosPath()).value_or(QList<WidgetTodoItem> {})};
}

NowPlayingEntry placeholderNowPlaying(const QDateTime &now)
{
    // Drawn with this same `now`, the bar stands at 60 / 180, a third.
    return {now,
        NowPlayingSnapshot {QStringLiteral("Song Title"), QStringLiteral("Artist"), QStringLiteral("Music"), true, 60,
            180, now, QStringLiteral("#6B72FA"), false},
        {}};
}

TodoEntry placeholderTodos(const QDateTime &now)
{
    const auto row = [](const char *title, bool done, bool favorite) {
        // The ids are new on each call, so rows from two calls differ even though their texts are
        // the same.
        return WidgetTodoItem {
            QUuid::createUuid(), QString::fromUtf8(title), done, favorite, std::nullopt, std::nullopt};
    };
    return {now,
        {row("Reply to the email thread", false, true), row("Pick up the dry cleaning", false, false),
            row("Book the dentist", true, false)}};
}

} // namespace WidgetEntries
