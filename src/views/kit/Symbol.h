// The symbols the interface names (by their design names, e.g. "checkmark.circle.fill"),
// each drawn as a Material Icons glyph. Views add a row to the table for every new name
// they use; multicolour symbols have their own drawn views.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

class QPainter;
class QPainterPath;

namespace Symbol {

// The Material Icons code point drawn for a symbol name, nothing when it has no row.
std::optional<char16_t> glyph(const QString &name);
QStringList names();

// Material glyphs fill their em square with some margin; a symbol at `pointSize` is drawn
// from a glyph this much larger so it matches the design's symbol sizes.
inline constexpr qreal kGlyphScale = 1.2;

// The square a symbol of `pointSize` occupies.
qreal side(qreal pointSize);

// Draws the symbol centred in `rect`; false, nothing drawn and a log line (once per name) for
// an unknown name.
bool paint(QPainter &painter, const QString &name, const QRectF &rect, qreal pointSize, const QColor &color);

// The symbol's outline, centred in `rect`, for shadows; empty for an unknown name.
QPainterPath outline(const QString &name, const QRectF &rect, qreal pointSize);

} // namespace Symbol
