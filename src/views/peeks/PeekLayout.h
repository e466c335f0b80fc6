// What the peeks share: a cutout row padded sideways and framed to the notch's height, and
// their inks and one-line labels.
#pragma once

#include <QColor>
#include <QFont>

class CutoutRow;
class QLabel;
class QWidget;

namespace PeekLayout {

// Places `row` across `peek`, `padding` in from either side, as tall as the notch.
void placeRow(CutoutRow *row, const QWidget &peek, qreal padding, qreal notchHeight);

// A plain-text label that is exactly as big as its text.
QLabel *label(const QString &text, const QFont &font, const QColor &color);

QColor primaryInk();
QColor secondaryInk();

} // namespace PeekLayout
