// The condition pictures, drawn by us in their own colours (the symbol font has one colour):
// sun, moon and stars, cloud, drizzle and rain drops, flakes, fog bars and a bolt.
#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace WeatherSymbol {

// Draws the named symbol fitted into `rect` (square at its centre).
void paint(QPainter &painter, const QString &name, const QRectF &rect);
// One-colour line pictures the symbol font lacks: "arrow.up", "arrow.down", "arrow.clockwise",
// "thermometer.medium", "wind" and the outlined "cloud".
void paintLine(QPainter &painter, const QString &name, const QRectF &rect, const QColor &color);

} // namespace WeatherSymbol
