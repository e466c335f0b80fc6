// Album art as a rounded tile: the image filling the tile (overflow cut), or a faint tile
// with a note when there is none, always edged with a hairline.
#pragma once

#include <QImage>
#include <QWidget>

class Artwork : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kPlaceholderFillOpacity = 0.09;
    static constexpr qreal kPlaceholderSymbolOpacity = 0.28;
    static constexpr qreal kHairlineOpacity = 0.09;
    static constexpr qreal kHairlineWidth = 0.5;

    Artwork(const QImage &image, qreal cornerRadius, QWidget *parent = nullptr);

    const QImage &image() const { return m_image; }
    void setImage(const QImage &image);
    qreal cornerRadius() const { return m_cornerRadius; }

    // The note's point size on the placeholder of a tile of `size`: 0.3 of the shorter side, at least 7.
    static qreal placeholderSymbolSize(QSizeF size);
    // Draws the tile into `rect`, for views that paint art among other things.
    static void paint(QPainter &painter, const QRectF &rect, const QImage &image, qreal cornerRadius);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    qreal m_cornerRadius;
};
