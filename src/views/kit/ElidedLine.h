// One line of text in a box, cut at its end with "…" when the box is narrower than the text
// (a squeezed section), rather than clipped at both edges.
#pragma once

#include <QFontMetricsF>
#include <QPainter>

inline void drawElidedLine(QPainter &painter, const QRectF &box, int alignment, const QString &text)
{
    painter.drawText(box, alignment | Qt::TextSingleLine,
        QFontMetricsF(painter.font()).elidedText(text, Qt::ElideRight, box.width()));
}
