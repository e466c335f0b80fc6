/*
 * Supplies the palette: the accent colours are built once on first use and returned by reference,
 * the greys by value, and only the primary colour depends on the glass flag.
 */
#include "views/kit/Ink.h"

namespace {

// The primary label colour over the notch's dark surroundings.
constexpr qreal kPrimaryLabelAlpha = 0.85;

QColor grey(qreal level)
{
    return QColor::fromRgbF(level, level, level);
}

} // namespace

namespace Ink {

const QColor &accent()
{
    static const QColor color = QColor::fromRgb(20, 132, 251);
    return color;
}

const QColor &today()
{
    static const QColor color = QColor::fromRgbF(0.04, 0.52, 1.0);
    return color;
}

const QColor &weekend()
{
    static const QColor color = QColor::fromRgbF(1.0, 0.45, 0.38);
    return color;
}

const QColor &overdue()
{
    static const QColor color = QColor::fromRgbF(1.0, 0.38, 0.33);
    return color;
}

QColor primary(qreal opacity)
{
    // The flag is read at each call, so a colour kept by a caller does not follow later changes.
    // Under glass, opacity 0.5 gives alpha 0.425.
    return QColor::fromRgbF(1, 1, 1, (glass ? kPrimaryLabelAlpha : 1.0) * opacity);
}

QColor secondary()
{
    return grey(0.72);
}

QColor faint()
{
    return grey(0.55);
}

QColor groove()
{
    return grey(0.24);
}

} // namespace Ink
