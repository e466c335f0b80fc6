/*
 * Draws a cached picture, or a tinted monogram while the cache has none. Loading is asked for on
 * show, or when the address changes while visible; painting only looks the picture up. The cache's
 * change signal then triggers the repaint that swaps the monogram for the picture.
 */
#include "views/kit/RemoteImage.h"

#include "services/RemoteImageCache.h"
#include "views/kit/Ink.h"
#include "views/kit/Typeface.h"

#include <QPainter>

RemoteImage::RemoteImage(
    const std::optional<QUrl> &url, const QString &monogram, const QColor &tint, qreal size, QWidget *parent)
    : QWidget(parent)
    , m_url(url)
    , m_monogram(monogram)
    , m_tint(tint)
    , m_size(size)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    watch(this);
}

void RemoteImage::setContent(const std::optional<QUrl> &url, const QString &monogram, const QColor &tint)
{
    // Compared before the member is overwritten. A hidden widget skips the load, since being shown
    // asks for it.
    const bool newUrl = url != m_url;
    m_url = url;
    m_monogram = monogram;
    m_tint = tint;
    if (newUrl && isVisible())
        RemoteImageCache::shared().load(m_url);
    update();
}

QSize RemoteImage::sizeHint() const
{
    return QSizeF(m_size, m_size).toSize();
}

void RemoteImage::showEvent(QShowEvent *)
{
    RemoteImageCache::shared().load(m_url);
}

void RemoteImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The largest centred square, should the widget not be square.
    const qreal side = qMin(width(), height());
    paint(painter, QRectF(QPointF(), QSizeF(side, side)).translated((width() - side) / 2, (height() - side) / 2), m_url,
        m_monogram, m_tint);
}

void RemoteImage::paint(
    QPainter &painter, const QRectF &box, const std::optional<QUrl> &url, const QString &monogram, const QColor &tint)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage image = RemoteImageCache::shared().image(url);
    if (!image.isNull()) {
        QSizeF fitted = image.size();
        // A 200 × 100 picture in a 40 × 40 box becomes 40 × 20; smaller pictures are enlarged to
        // fit too.
        fitted.scale(box.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(box.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted), image);
    } else {
        QColor fill = tint;
        fill.setAlphaF(fill.alphaF() * kTintOpacity);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(box);
        // The first two characters as given: not upper-cased, not padded.
        const QString letters = monogram.left(2);
        if (!letters.isEmpty()) {
            painter.setFont(Typeface::text(box.width() * kMonogramFraction, QFont::ExtraBold));
            painter.setPen(Ink::primary());
            painter.drawText(box, Qt::AlignCenter, letters);
        }
    }
    painter.restore();
}

void RemoteImage::watch(QWidget *view)
{
    // With the view as context object, Qt drops the connection when the view is destroyed, so the
    // captured pointer is not used afterwards.
    QObject::connect(&RemoteImageCache::shared(), &RemoteImageCache::imagesChanged, view, [view] { view->update(); });
}
