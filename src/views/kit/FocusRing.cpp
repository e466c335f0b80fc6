#include "views/kit/FocusRing.h"

#include "views/kit/ContinuousShape.h"
#include "views/kit/Skin.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>

namespace FocusRing {

bool isShown(const QWidget &control)
{
    return control.hasFocus() && control.isEnabled();
}

void paint(QPainter &painter, const QPainterPath &shape)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Light enough to stand out on the accent fill of a selected row or a switch that is on.
    const QColor colour = Skin::accent().lighter(165);
    painter.setPen(QPen(colour, kWidthPt));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();
}

QPainterPath around(const QRectF &rect, qreal radius)
{
    const qreal inset = kWidthPt / 2;
    return ContinuousShape::roundedRect(
        rect.adjusted(inset, inset, -inset, -inset), std::max<qreal>(0, radius - inset));
}

} // namespace FocusRing
