// The size of the notch on one screen and the arithmetic of the opened widget row.
#pragma once

#include "core/ScreenDescription.h"

#include <QList>
#include <QtGlobal>

struct NotchGeometry
{
    // Screens without a camera housing get a drawn notch this wide.
    static constexpr qreal kVirtualWidthPt = 200;
    static constexpr qreal kMinimumBarHeightPt = 24;
    // The user's size adjustments stop here.
    static constexpr qreal kMinimumWidthPt = 60;
    static constexpr qreal kMinimumHeightPt = 16;

    qreal notchWidth = kVirtualWidthPt;
    qreal notchHeight = kMinimumBarHeightPt;
    bool isPhysical = false;

    // The camera housing when the screen reports one, else the drawn notch.
    static NotchGeometry measure(const ScreenDescription &screen);
    // The measured size plus the user's adjustments (points, may be negative).
    static NotchGeometry measure(const ScreenDescription &screen, qreal widthAdjustmentPt, qreal heightAdjustmentPt);

    bool operator==(const NotchGeometry &other) const = default;
};

// The opened widget row: sections of whole cells with gaps, fitted to the screen.
namespace NookRow {

constexpr qreal kCellWidthPt = 46;
constexpr qreal kSectionGapPt = 13;
// Left and right margin of the row together.
constexpr qreal kOuterMarginPt = 28;
// The row is at least the notch plus this, and leaves this much of the screen free.
constexpr qreal kMinimumExtraWidthPt = 316;
constexpr qreal kScreenMarginPt = 80;

// Gaps and margins of a row of `count` sections.
qreal chrome(int count);
// The narrowest row beside a notch, and the widest a screen allows (never below the narrowest).
qreal minimumWidth(qreal notchWidth);
qreal maximumWidth(qreal notchWidth, qreal screenWidth);
// Factor applied to every section width so the row fits between its minimum and the
// screen; 1 when there is nothing to scale.
qreal scale(const QList<qreal> &sectionWidths, qreal notchWidth, qreal screenWidth);
// The row's width: sections scaled and rounded to whole points, gaps, margins, clamped.
qreal width(const QList<qreal> &sectionWidths, qreal notchWidth, qreal screenWidth);

} // namespace NookRow
