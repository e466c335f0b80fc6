// The kit's fonts, sized in device-independent pixels (the design's points): Inter for
// text, DejaVu Sans where digits must not move, Material Icons for symbols.
#pragma once

#include <QFont>

namespace Typeface {

QFont text(qreal pixelSize, QFont::Weight weight = QFont::Normal);
// DejaVu Sans: its digits are tabular.
QFont digits(qreal pixelSize, QFont::Weight weight = QFont::Normal);
QFont symbols(qreal pixelSize);
// DejaVu Sans Mono: queries and code.
QFont monospaced(qreal pixelSize, QFont::Weight weight = QFont::Normal);

} // namespace Typeface
