// The Nook as the Widgets page works it out from the options alone, without asking a panel:
// the Desk, the panel width on one display, and the order a dragged preview tile writes
// back. The width rule and its constants are the opened panel's own (NookRow).
#pragma once

#include "core/NookSection.h"
#include "core/NotchGeometry.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace NookLayout {

// How the panel width was limited.
enum class Clamp { none, tooNarrow, tooWide };

struct Fit
{
    qreal width = 0;
    Clamp clamp = Clamp::none;

    bool operator==(const Fit &other) const = default;
};

// The display measured without a screen and under the render flag: 1470 pt wide with a
// 200 × 32 pt notch, so the panel lies between 516 and 1390 pt.
inline constexpr qreal kStandInDisplayWidthPt = 1470;
inline constexpr qreal kStandInNotchWidthPt = 200;
inline constexpr qreal kStandInNotchHeightPt = 32;

// Drawn tiles never get narrower than this.
inline constexpr qreal kMinimumTileWidthPt = 14;
// A dragged tile passes its neighbour once it has moved this share of the neighbour's step.
inline constexpr qreal kSwapShare = 0.6;

using IsEnabled = std::function<bool(NookSection)>;

// The arrangement of `order` keeping the sections whose switch is `on`, in that order: the
// Desk (on) and the widgets not yet added (off).
QList<NookSection> sections(const QStringList &order, const IsEnabled &isEnabled, bool on);

// The panel width for widgets of these widths (cells × 46, unscaled). The natural width is
// not rounded; an empty Desk takes the narrowest panel without calling it clamped.
Fit layout(const QList<qreal> &widths, qreal notchWidth, qreal displayWidth);

// The width as a share of the display, halves away from zero: "77%".
QString percentOfScreen(qreal width, qreal displayWidth);

// At preview scale `scale`: the gap between tiles and a tile's drawn width.
qreal gap(qreal scale);
qreal drawnWidth(int cells, qreal scale, qreal widgetScale);

struct Swap
{
    int with; // the neighbour's index
    qreal compensation; // added to the tile's slot compensation, so it stays under the pointer

    bool operator==(const Swap &other) const = default;
};
// Whether the tile at `index`, drawn `offset` points from its slot, passes a neighbour; the
// comparisons are strict. At most one swap.
std::optional<Swap> settleNeighbours(int index, const QList<qreal> &drawnWidths, qreal gap, qreal offset);

// The stored order once the Desk reads `desk`: the Desk's slots of the arrangement take the
// new order, the other sections keep theirs, and what is left over follows. Only offered
// sections' names remain.
QStringList commit(const QList<NookSection> &desk, const QStringList &stored, const IsEnabled &isEnabled);

} // namespace NookLayout
