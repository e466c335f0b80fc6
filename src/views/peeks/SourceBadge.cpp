/*
 * Draws an application's icon with a soft shadow, or a grey tile with a note when the launcher
 * returns no icon. The static paint does all the drawing, so a badge can be painted into another
 * widget, and paintEvent merely calls it with the stored values. The launcher is kept by reference
 * and has to outlive the widget.
 */
#include "views/peeks/SourceBadge.h"

#include "platform/AppLauncher.h"
#include "views/kit/Blur.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/Symbol.h"

#include <QPainter>
#include <cmath>

SourceBadge::SourceBadge(const TrackSource &source, qreal size, AppLauncher &launcher, QWidget *parent)
    : QWidget(parent)
    , m_source(source)
    , m_size(size)
    , m_launcher(launcher)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

QSize SourceBadge::sizeHint() const
{
    return {int(std::ceil(m_size)), int(std::ceil(m_size))};
}

QImage SourceBadge::appIcon(AppLauncher &launcher, const TrackSource &source, qreal size, qreal deviceScale)
{
    if (source.bundleID.isEmpty())
        return {};
    // Asks for device pixels, rounded up: size 18 at a scale of 1.5 requests 27.
    return launcher.icon(source.bundleID, int(std::ceil(size * deviceScale)));
}

void SourceBadge::paint(
    QPainter &painter, QPointF topLeft, AppLauncher &launcher, const TrackSource &source, qreal size)
{
    const QRectF square(topLeft, QSizeF(size, size));
    const QImage icon = appIcon(launcher, source, size, Blur::deviceScale(painter));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor shadow = QColor::fromRgbF(0, 0, 0, kShadowOpacity);
    if (!icon.isNull()) {
        // The icon's own outline casts the shadow.
        QImage silhouette = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter tint(&silhouette);
        // SourceIn keeps the icon's alpha and replaces its colours, which leaves a shadow-coloured
        // shape with the icon's outline.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(silhouette.rect(), shadow);
        tint.end();
        const qreal scale = Blur::deviceScale(painter);
        // Leaves two radii of margin on every side for the blur to spread into. A 20-point badge
        // at scale 2 needs (20 + 4 * 3) * 2 = 64 pixels a side.
        QImage blurred(QSize(int(std::ceil((size + 4 * kShadowRadius) * scale)),
                           int(std::ceil((size + 4 * kShadowRadius) * scale))),
            QImage::Format_ARGB32_Premultiplied);
        blurred.fill(Qt::transparent);
        {
            QPainter inner(&blurred);
            inner.setRenderHint(QPainter::SmoothPixmapTransform);
            inner.drawImage(
                QRectF(2 * kShadowRadius * scale, 2 * kShadowRadius * scale, size * scale, size * scale), silhouette);
        }
        Blur::blurImage(blurred, Blur::sigmaForRadius(kShadowRadius) * scale);
        // Set only after the blur, as the work on this image up to here is in raw pixels. From now
        // on it draws at its size in points.
        blurred.setDevicePixelRatio(scale);
        // Steps back by the margin, so the silhouette lands under the icon, moved only by the
        // shadow's offset.
        painter.drawImage(topLeft + kShadowOffset - QPointF(2 * kShadowRadius, 2 * kShadowRadius), blurred);
        painter.drawImage(square, icon);
    } else {
        const QPainterPath tile = ContinuousShape::roundedRect(square, size * kCornerFraction);
        Blur::paintShadow(painter, tile, shadow, kShadowRadius, kShadowOffset);
        painter.fillPath(tile, QColor::fromRgbF(kFallbackGrey, kFallbackGrey, kFallbackGrey));
        Symbol::paint(painter, QStringLiteral("music.note"), square, size * 0.5, Qt::white);
    }
    painter.restore();
}

void SourceBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QPointF(0, 0), m_launcher, m_source, m_size);
}
