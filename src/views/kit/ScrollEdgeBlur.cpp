#include "views/kit/ScrollEdgeBlur.h"

#include "core/RenderMode.h"
#include "views/kit/Blur.h"
#include "views/kit/Skin.h"

#include <QEvent>
#include <QPaintEngine>
#include <QPainter>
#include <utility>

namespace {

// The strength of the material's blur, in points.
constexpr qreal kMaterialBlurRadius = 24;

// Each layer of blurred material fades out lower down than the one before.
struct MaskStops
{
    qreal solidUntil;
    qreal clearAt;
};
constexpr MaskStops kLayers[] = {{0.62, 1.0}, {0.24, 0.62}, {0.0, 0.34}};

} // namespace

ScrollEdgeBlur::ScrollEdgeBlur(int height, QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(height);
    if (RenderMode::isActive)
        hide();
}

qreal ScrollEdgeBlur::opacityFor(qreal scrolled)
{
    return qBound<qreal>(0, scrolled / kFullAfterPoints, 1);
}

void ScrollEdgeBlur::setScrolled(qreal scrolled)
{
    if (scrolled == m_scrolled)
        return;
    m_scrolled = scrolled;
    m_backdrop = QImage();
    update();
}

QImage ScrollEdgeBlur::blurredBackdrop(qreal scale)
{
    QImage under(size() * scale, QImage::Format_ARGB32_Premultiplied);
    under.setDevicePixelRatio(scale);
    // A window that leaves its background unpainted stands on the ground.
    under.fill(Skin::ground());
    QWidget *top = window();
    const QRect area(mapTo(top, QPoint(0, 0)), size());
    m_capturing = true;
    top->render(&under, QPoint(), QRegion(area), QWidget::DrawChildren);
    m_capturing = false;
    Blur::blurImage(under, Blur::sigmaForRadius(kMaterialBlurRadius) * scale);
    return under;
}

void ScrollEdgeBlur::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    window()->installEventFilter(this);
}

bool ScrollEdgeBlur::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::UpdateRequest && watched == window() && isVisible() && bandOpacity() > 0
        && !m_capturing && !RenderMode::isActive)
        m_backdrop = blurredBackdrop(window()->devicePixelRatioF());
    return QWidget::eventFilter(watched, event);
}

void ScrollEdgeBlur::paintEvent(QPaintEvent *)
{
    const qreal opacity = bandOpacity();
    if (RenderMode::isActive || opacity <= 0 || m_capturing)
        return;
    QPainter painter(this);
    painter.setOpacity(opacity);

    // The density of the device painted on (a 2x picture too); painter.device() is the widget
    // itself even when it is drawn into something else.
    const qreal scale = painter.paintEngine()->paintDevice()->devicePixelRatioF();
    // A paint the window did not ask for first (a grab, a first exposure) takes its own.
    const QImage under = m_backdrop.size() == size() * scale && m_backdrop.devicePixelRatio() == scale
        ? std::exchange(m_backdrop, QImage())
        : blurredBackdrop(scale);
    for (const MaskStops &stops : kLayers) {
        QImage layer = under;
        QPainter mask(&layer);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, Qt::black);
        gradient.setColorAt(stops.solidUntil, Qt::black);
        gradient.setColorAt(stops.clearAt, Qt::transparent);
        mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        mask.fillRect(QRectF(0, 0, width(), height()), gradient);
        mask.end();
        painter.drawImage(QPointF(0, 0), layer);
    }

    QLinearGradient shade(0, 0, 0, height());
    QColor ground = Skin::ground();
    ground.setAlphaF(0.5);
    shade.setColorAt(0, ground);
    ground.setAlphaF(0.12);
    shade.setColorAt(0.5, ground);
    shade.setColorAt(1, Qt::transparent);
    painter.fillRect(rect(), shade);
}
