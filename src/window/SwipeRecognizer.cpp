/*
 * Adds scroll deltas up into running totals and tests them after each event, so a slow swipe
 * counts like a quick one. Once a direction has fired, later events still add up but report
 * nothing until a reset starts the totals afresh.
 */
#include "window/SwipeRecognizer.h"

#include <QPoint>
#include <QtMath>

namespace {
constexpr qreal kAngleUnitsPerWheelStep = 120;
}

SwipeRecognizer::SwipeRecognizer(Scheduler &scheduler)
    : m_idleEnd(scheduler)
{
}

QPointF SwipeRecognizer::wheelDistance(QPoint pixelDelta, QPoint angleDelta)
{
    if (!pixelDelta.isNull())
        return QPointF(pixelDelta);
    // An angle delta of 120 gives 10 points, so two notches (20) stay under the vertical threshold
    // of 22 and a third (30) passes it.
    return QPointF(angleDelta) / kAngleUnitsPerWheelStep * kPointsPerWheelStep;
}

void SwipeRecognizer::reset()
{
    m_accumulatedX = 0;
    m_accumulatedY = 0;
    m_firedThisGesture = false;
}

void SwipeRecognizer::end()
{
    m_idleEnd.cancel();
    reset();
    if (m_onProgress)
        m_onProgress(0);
}

void SwipeRecognizer::scroll(qreal dx, qreal dy, Phase phase)
{
    if (phase == Phase::ended) {
        end();
        return;
    }
    if (phase == Phase::began)
        reset();
    if (phase == Phase::none)
        m_idleEnd.schedule(kIdleEndMs, [this] { end(); });
    m_accumulatedX += dx;
    m_accumulatedY += dy;
    if (m_firedThisGesture)
        return;
    if (m_accumulatedY > 0 && qAbs(m_accumulatedX) <= m_accumulatedY && m_onProgress)
        m_onProgress(qMin(m_accumulatedY / kVerticalThresholdPt, 1.0));
    // Sideways must strictly dominate: totals of 30 and 10 fire right, while a tie of 30 and 30
    // falls through to the vertical test below.
    if (qAbs(m_accumulatedX) > kHorizontalThresholdPt && qAbs(m_accumulatedY) < qAbs(m_accumulatedX)) {
        m_firedThisGesture = true;
        if (m_onSwipe)
            m_onSwipe(m_accumulatedX > 0 ? SwipeDirection::right : SwipeDirection::left);
        return;
    }
    if (qAbs(m_accumulatedY) > kVerticalThresholdPt) {
        m_firedThisGesture = true;
        if (m_onProgress)
            m_onProgress(0);
        if (m_onSwipe)
            m_onSwipe(m_accumulatedY > 0 ? SwipeDirection::down : SwipeDirection::up);
    }
}
