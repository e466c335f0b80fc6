/*
 * Paints a circle whose alpha comes from one Animator that keeps itself going: showing the dot
 * starts the first swing, each finished swing starts the next one the other way, and hiding puts
 * the value back to 1.
 */
#include "views/meetings/RecordingDot.h"

#include "core/RenderMode.h"

#include <QPainter>

RecordingDot::RecordingDot(qreal size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_opacity.setOnFrame([this] { update(); });
    // A swing that ended at 0.62 is below 1, so the next goes up to 1; one that ended at 1 goes
    // down to 0.62.
    m_opacity.setOnFinished([this] { swingTo(m_opacity.value() < 1 ? 1 : kDimOpacity); });
}

QSize RecordingDot::sizeHint() const
{
    return QSizeF(m_size, m_size).toSize();
}

void RecordingDot::swingTo(double target)
{
    m_opacity.easeTo(target, Animator::easeInOut(), kSwingMs);
}

void RecordingDot::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_opacity.jumpTo(1);
    if (!RenderMode::isActive)
        swingTo(kDimOpacity);
}

void RecordingDot::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_opacity.jumpTo(1);
}

void RecordingDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor red = QColor::fromRgb(kRed);
    red.setAlphaF(float(m_opacity.value()));
    painter.setBrush(red);
    const qreal side = std::min<qreal>(m_size, std::min(width(), height()));
    painter.drawEllipse(QRectF((width() - side) / 2, (height() - side) / 2, side, side));
}
