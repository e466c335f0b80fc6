// The notch's outline: a full-width top edge whose corners flare outward into it, straight
// sides, and rounded bottom corners. Radii are clamped so the shape stays valid at any size.
#pragma once

#include <QPainterPath>
#include <QRectF>

struct NotchShape
{
    qreal topRadius = 0;
    qreal bottomRadius = 0;

    QPainterPath path(const QRectF &rect) const;
    bool operator==(const NotchShape &) const = default;
};
