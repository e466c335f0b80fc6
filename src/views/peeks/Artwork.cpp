/*
 * Paints album art, or a placeholder, into a rounded tile. The static paint() does the whole
 * drawing from its arguments, and the widget's paintEvent() merely calls it with the stored image
 * and radius, so both uses look the same.
 */
#include "views/peeks/Artwork.h"

#include "views/kit/ContinuousShape.h"
#include "views/kit/PaintBands.h"
#include "views/kit/Symbol.h"

#include <QPainter>

Artwork::Artwork(const QImage &image, qreal cornerRadius, QWidget *parent)
    : QWidget(parent)
    , m_image(image)
    , m_cornerRadius(cornerRadius)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void Artwork::setImage(const QImage &image)
{
    // QImage compares contents, so an equal picture in another object causes no repaint.
    if (image == m_image)
        return;
    m_image = image;
    update();
}

qreal Artwork::placeholderSymbolSize(QSizeF size)
{
    // A 40 by 30 tile gives 9; a 20 by 20 tile would give 6 and is raised to 7.
    return qMax(qMin(size.width(), size.height()) * 0.3, 7.0);
}

void Artwork::paint(QPainter &painter, const QRectF &rect, const QImage &image, qreal cornerRadius)
{
    // An empty rect would also lead to a division by zero in the scale factors below.
    if (rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPainterPath tile = ContinuousShape::roundedRect(rect, cornerRadius);
    // Drawn again on every frame of the Nook's content growing in: the placeholder's
    // translucent tile is laid on in one blend, before the clip.
    if (image.isNull())
        PaintBands::fillPath(painter, tile, QColor::fromRgbF(1, 1, 1, kPlaceholderFillOpacity));
    painter.setClipPath(tile, Qt::IntersectClip);
    if (!image.isNull()) {
        // Aspect fill: the image's centre part that has the tile's proportions.
        const QSizeF filled = QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
        // The factors lead from the scaled size back to image pixels. A 200 by 100 image in a 50
        // by 50 tile scales to 100 by 50, both factors are 2, and the source is the 100 by 100
        // square starting at x = 50.
        const qreal sx = image.width() / filled.width();
        const qreal sy = image.height() / filled.height();
        const QRectF source((filled.width() - rect.width()) / 2 * sx, (filled.height() - rect.height()) / 2 * sy,
            rect.width() * sx, rect.height() * sy);
        painter.drawImage(rect, image, source);
    } else {
        Symbol::paint(painter, QStringLiteral("music.note"), rect, placeholderSymbolSize(rect.size()),
            QColor::fromRgbF(1, 1, 1, kPlaceholderSymbolOpacity));
    }
    // The hairline is centred on the tile's edge, so the clip would cut off its outer half.
    // restore() brings back the caller's clip.
    painter.setClipping(false);
    QPen hairline(
        QColor::fromRgbF(1, 1, 1, kHairlineOpacity), kHairlineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    hairline.setMiterLimit(10);
    painter.setPen(hairline);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tile);
    painter.restore();
}

void Artwork::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), m_image, m_cornerRadius);
}
