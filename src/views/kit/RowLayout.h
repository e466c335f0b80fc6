// The one way a row of the Nook fits its parts into the width it is given (a to-do, a clipboard
// entry, a quote, a device): parts sit leading to trailing at their natural widths, and when
// they do not fit, the least important part gives way first (a text elides down to its least
// width, a badge or a button is left out whole), until the row's name has at least its least
// width; the name is never left out, takes what the others leave up to its natural width, and
// only then is itself cut, with "…", down to nothing.
#pragma once

#include <QFontMetricsF>
#include <QList>
#include <QString>
#include <algorithm>

namespace RowLayout {

struct Part
{
    qreal natural = 0; // the width it asks for
    // The narrowest it may be drawn while parts less important than the name are still shown:
    // its natural width for a part shown whole or not at all, less for a text that elides.
    qreal least = 0;
    int importance = 0; // a lower number gives way first
    bool name = false; // exactly one part is the row's name
    qreal gapAfter = 0; // room after it besides the spacing (a flexible space's minimum)
};

struct Placed
{
    qreal left = 0;
    qreal width = 0;
    bool shown = false;
};

// The parts placed in a row `width` wide from `left`, `spacing` between shown parts. The room
// a flexible space would take goes after the name: parts after it sit at the trailing end.
QList<Placed> lay(const QList<Part> &parts, qreal left, qreal width, qreal spacing);

// The side padding of a row `width` wide that asks for `wanted`: a narrow row gives up some of it
// to its parts, keeping at most a tenth of its width each side (and never less than 2).
inline qreal padding(qreal width, qreal wanted)
{
    return std::min(wanted, std::max<qreal>(2, width / 10));
}

// The least width of a text that elides: its first `letters` characters and "…", or the
// whole text when that is narrower.
qreal leastTextWidth(const QFontMetricsF &metrics, const QString &text, int letters = 4);

} // namespace RowLayout
