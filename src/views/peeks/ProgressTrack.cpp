/*
 * Draws a progress bar with two animators: m_shown eases the bar's length towards a known
 * fraction, and m_sweep moves a short bar while there is none. Whether m_fraction holds a value
 * decides which of them barRect reads. Both request a repaint on each frame.
 */
#include "views/peeks/ProgressTrack.h"

#include "core/RenderMode.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/Ink.h"

#include <QPainter>
#include <cmath>

ProgressTrack::ProgressTrack(std::optional<double> fraction, QWidget *parent)
    : QWidget(parent)
    , m_fraction(fraction)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_shown.jumpTo(fraction.value_or(0));
    m_shown.setOnFrame([this] { update(); });
    m_sweep.setOnFrame([this] { update(); });
    // Back and forth for as long as it is shown: each leg starts the next.
    m_sweep.setOnFinished([this] {
        // The value at the end of a leg picks the next direction: finishing at 1 starts a leg to
        // 0, and finishing at 0 one to 1. Once a fraction is set, the chain stops here.
        if (!m_fraction)
            sweep(m_sweep.value() < 0.5);
    });
    updateAccessibleName();
}

void ProgressTrack::setFraction(std::optional<double> fraction)
{
    if (fraction == m_fraction)
        return;
    const bool wasIndeterminate = !m_fraction;
    m_fraction = fraction;
    if (fraction) {
        // m_fraction is already set at this point, so the finished callback cannot start another
        // leg.
        m_sweep.jumpTo(0);
        if (wasIndeterminate)
            m_shown.jumpTo(*fraction);
        else
            m_shown.easeTo(*fraction, Animator::easeOut(), kFractionEaseMs);
    } else if (isVisible() && !RenderMode::isActive) {
        // A hidden bar does not sweep yet; showEvent starts it.
        sweep(true);
    }
    updateAccessibleName();
    update();
}

void ProgressTrack::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Renders stay still, the bar at the left end.
    if (!m_fraction && !RenderMode::isActive && !m_sweep.isRunning())
        sweep(true);
}

void ProgressTrack::sweep(bool toEnd)
{
    m_sweep.easeTo(toEnd ? 1 : 0, Animator::easeInOut(), kSweepMs);
}

QRectF ProgressTrack::barRect() const
{
    const qreal width = this->width();
    const qreal top = (height() - kHeightPt) / 2;
    // At width 100 a fraction of 0.02 would be 2 long, so the minimum of 6 applies.
    if (m_fraction)
        return {0, top, std::max(m_shown.value() * width, kMinBarPt), kHeightPt};
    const qreal bar = kSweepBarShare * width;
    // The bar travels over the width it leaves free: at width 100 it is 28 long and its left edge
    // runs from 0 to 72.
    return {(1 - kSweepBarShare) * width * m_sweep.value(), top, bar, kHeightPt};
}

QSize ProgressTrack::sizeHint() const
{
    return {100, int(kHeightPt)};
}

void ProgressTrack::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, (height() - kHeightPt) / 2, width(), kHeightPt);
    painter.fillPath(ContinuousShape::capsule(track), Ink::glass ? Ink::primary(0.2) : Ink::groove());
    painter.fillPath(ContinuousShape::capsule(barRect()), Ink::accent());
}

void ProgressTrack::updateAccessibleName()
{
    // Rounded down, so 0.996 reads as 99 percent and 100 appears only at a full fraction.
    setAccessibleName(m_fraction ? tr("%1 percent").arg(qint64(std::floor(*m_fraction * 100))) : tr("In progress"));
}
