// Draws the two desktop widgets: the card, then the now-playing or to-do content in the small
// or medium family. Pure drawing over an entry and a moment, so windows, --render and tests
// share it.
#pragma once

#include "WidgetEntries.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <optional>

class QPainter;

namespace WidgetPainter {

inline constexpr qreal kPadding = 14;
inline constexpr qreal kCardRadius = 22;
inline constexpr qreal kBarHeight = 4;

// "#" and exactly six characters, read as an optional sign and hexadecimal digits only; the
// fallback for anything else.
QColor colorFromHex(const std::optional<QString> &hex, const QColor &fallback);
// The desktop's accent (the palette's highlight) stands in for the system accent colour.
QColor systemAccent();

// How full the bar is at `now`; nothing without a positive duration. Playing, the bar runs
// over [sampledAt − p, sampledAt + (d − p)], so it shows the real position; paused, p / d.
std::optional<double> progress(const NowPlayingSnapshot &snapshot, const QDateTime &now);

// The card behind both widgets: a dark rounded rectangle filling `rect`.
void paintCard(QPainter &painter, const QRectF &rect);
void paintNowPlaying(
    QPainter &painter, const QRectF &rect, WidgetFamily family, const NowPlayingEntry &entry, const QDateTime &now);
void paintTodos(QPainter &painter, const QRectF &rect, WidgetFamily family, const TodoEntry &entry);

// Card and content at `scale` device pixels per point, transparent around the card.
QImage renderNowPlaying(WidgetFamily family, const NowPlayingEntry &entry, const QDateTime &now, qreal scale = 2);
QImage renderTodos(WidgetFamily family, const TodoEntry &entry, qreal scale = 2);

} // namespace WidgetPainter
