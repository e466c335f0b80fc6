// The drawn AirDrop symbol: three arcs over a small downward triangle, in the widget's
// foreground colour, filling the offered size.
#pragma once

#include <QWidget>

class AirDropGlyph : public QWidget
{
    Q_OBJECT

public:
    explicit AirDropGlyph(const QColor &color, QWidget *parent = nullptr);

    void setColor(const QColor &color);

    // The arcs' centre for a size: below the middle by 0.18 of the shorter side.
    static QPointF centre(QSizeF size);
    static void paint(QPainter &painter, const QRectF &rect, const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};
