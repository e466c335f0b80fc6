// The notch's outline: a full-width top edge whose corners flare outward into it, straight
// sides, and rounded bottom corners. Radii are clamped so the shape stays valid at any size.
#pragma once

#include <QPainterPath>
#include <QRectF>
#include <utility>

struct NotchShape
{
    qreal topRadius = 0;
    qreal bottomRadius = 0;

    QPainterPath path(const QRectF &rect) const;
    // Where the outline in `rect` runs straight: x between the bottom corners, y between the
    // flares and the bottom corners (what a shadow may stretch).
    QRectF plain(const QRectF &rect) const;
    bool operator==(const NotchShape &) const = default;

private:
    // The radii as drawn in `rect`: the flare, then the bottom corners.
    std::pair<qreal, qreal> radiiIn(const QRectF &rect) const;
};
