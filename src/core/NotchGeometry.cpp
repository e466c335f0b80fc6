/*
 * Derives the notch size from a screen description, then fits a row of widget sections between a
 * minimum and a maximum width based on that notch. NookRow::scale() finds one common factor and
 * width() applies it, rounds each section and clamps the total. Nothing is stored, so results
 * depend on the arguments alone.
 */
#include "core/NotchGeometry.h"

#include <cmath>

NotchGeometry NotchGeometry::measure(const ScreenDescription &screen)
{
    NotchGeometry geometry;
    if (screen.safeAreaTopInset > 0 && screen.auxiliaryTopLeftArea && screen.auxiliaryTopRightArea) {
        // The housing is what the two side areas leave free: 1470 - 635 - 635 gives 200.
        geometry.notchWidth
            = screen.frame.width() - screen.auxiliaryTopLeftArea->width() - screen.auxiliaryTopRightArea->width();
        geometry.notchHeight = screen.safeAreaTopInset;
        geometry.isPhysical = true;
        return geometry;
    }
    geometry.notchWidth = kVirtualWidthPt;
    geometry.notchHeight = qMax(screen.menuBarThickness, kMinimumBarHeightPt);
    geometry.isPhysical = false;
    return geometry;
}

NotchGeometry NotchGeometry::measure(const ScreenDescription &screen, qreal widthAdjustmentPt, qreal heightAdjustmentPt)
{
    NotchGeometry geometry = measure(screen);
    geometry.notchWidth = qMax(geometry.notchWidth + widthAdjustmentPt, kMinimumWidthPt);
    geometry.notchHeight = qMax(geometry.notchHeight + heightAdjustmentPt, kMinimumHeightPt);
    return geometry;
}

namespace NookRow {

qreal minimumWidth(qreal notchWidth)
{
    return notchWidth + kMinimumExtraWidthPt;
}

qreal maximumWidth(qreal notchWidth, qreal screenWidth)
{
    // On a 500 pt screen with a 200 pt notch the margin leaves 420, below the minimum of 516, so
    // 516 wins. This also keeps the bounds in order for qBound in scale().
    return qMax(minimumWidth(notchWidth), screenWidth - kScreenMarginPt);
}

// Three sections give 13 * 2 + 28 = 54. Count must be at least 1, since 0 would subtract a gap;
// the callers here return early on an empty row.
qreal chrome(int count)
{
    return kSectionGapPt * (count - 1) + kOuterMarginPt;
}

qreal scale(const QList<qreal> &sectionWidths, qreal notchWidth, qreal screenWidth)
{
    const int n = int(sectionWidths.size());
    if (n == 0)
        return 1;
    qreal sum = 0;
    for (qreal w : sectionWidths)
        sum += w;
    if (!(sum > 0))
        return 1;
    const qreal gaps = chrome(n);
    // Gaps and margins do not scale, so they are added for the clamp and taken off again. Sections
    // of 230 and 184 with chrome 41 make 455, raised to 516; the remaining 475 over 414 gives a
    // factor of about 1.147.
    const qreal target = qBound(minimumWidth(notchWidth), sum + gaps, maximumWidth(notchWidth, screenWidth)) - gaps;
    return target > 0 ? target / sum : 1;
}

qreal width(const QList<qreal> &sectionWidths, qreal notchWidth, qreal screenWidth)
{
    if (sectionWidths.isEmpty())
        return minimumWidth(notchWidth);
    const qreal factor = scale(sectionWidths, notchWidth, screenWidth);
    qreal total = chrome(int(sectionWidths.size()));
    for (qreal w : sectionWidths)
        total += std::round(w * factor); // halves away from zero
    // Rounding each section can move the total by up to half a point apiece, so it is clamped
    // again.
    return qMin(qMax(total, minimumWidth(notchWidth)), maximumWidth(notchWidth, screenWidth));
}

} // namespace NookRow
