// The two desktop widgets' kinds, families, names and the entries they draw: read from the
// widget files afresh on every call, or the fixed samples the gallery shows.
#pragma once

#include "NowPlayingSnapshot.h"
#include "WidgetTodoItem.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <optional>

enum class WidgetKind { NowPlaying, Todo };
enum class WidgetFamily { Small, Medium };

namespace WidgetKinds {

inline const QList<WidgetKind> kAll {WidgetKind::NowPlaying, WidgetKind::Todo}; // now playing first
inline const QList<WidgetFamily> kFamilies {WidgetFamily::Small, WidgetFamily::Medium};

// "NowPlayingWidget", "TodoWidget": what ReloadTimelines names.
QString kindName(WidgetKind kind);
std::optional<WidgetKind> kindFromName(const QString &name);
QString displayName(WidgetKind kind);
QString description(WidgetKind kind);

// "small" and "medium" (also "systemSmall", "systemMedium" on reading).
QString familyName(WidgetFamily family);
std::optional<WidgetFamily> familyFromName(const QString &name);
// 170 × 170 and 364 × 170 points.
QSize familySize(WidgetFamily family);

} // namespace WidgetKinds

struct NowPlayingEntry
{
    QDateTime date;
    std::optional<NowPlayingSnapshot> snapshot;
    QImage artwork; // null when there is none
};

struct TodoEntry
{
    QDateTime date;
    QList<WidgetTodoItem> items;
};

namespace WidgetEntries {

// The snapshot file, and the artwork only when the snapshot says it was written.
NowPlayingEntry currentNowPlaying(const QDateTime &now);
// The rows of the to-do file in its order; none when it is missing or broken.
TodoEntry currentTodos(const QDateTime &now);

// "Song Title" by "Artist" in "Music", 60 of 180 s, playing.
NowPlayingEntry placeholderNowPlaying(const QDateTime &now);
// Three rows: an open favourite, an open row, a done row.
TodoEntry placeholderTodos(const QDateTime &now);

} // namespace WidgetEntries
