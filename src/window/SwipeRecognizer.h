// Two-finger swipes over the notch: one scroll gesture reduced to at most one direction,
// and how far a downward pull has gone so the closed notch can follow the finger.
// X11 wheel events carry no gesture phases, so a gesture also ends after a short pause.
#pragma once

#include "core/TaskSlot.h"

#include <QPointF>
#include <functional>

enum class SwipeDirection { left, right, up, down };

class SwipeRecognizer
{
    Q_DISABLE_COPY_MOVE(SwipeRecognizer)

public:
    // Sideways travel beyond this (strictly) is a left or right swipe, when it dominates.
    static constexpr qreal kHorizontalThresholdPt = 28;
    // Vertical travel beyond this (strictly) is an up or down swipe; also the full pull.
    static constexpr qreal kVerticalThresholdPt = 22;
    // Without phases, a pause this long ends the gesture.
    static constexpr qint64 kIdleEndMs = 150;
    // One notch of a plain mouse wheel, when the device reports no pixel distance.
    static constexpr qreal kPointsPerWheelStep = 10;

    enum class Phase { began, changed, ended, none };

    explicit SwipeRecognizer(Scheduler &scheduler = Scheduler::shared());

    void setOnSwipe(std::function<void(SwipeDirection)> onSwipe) { m_onSwipe = std::move(onSwipe); }
    void setOnSwipeProgress(std::function<void(qreal)> onProgress) { m_onProgress = std::move(onProgress); }

    // One scroll event; deltas in points, positive when the content moves right or down.
    void scroll(qreal dx, qreal dy, Phase phase);

    // A wheel event's distance in points: the pixel distance when the device gives one,
    // else whole wheel notches (120 eighths of a degree each).
    static QPointF wheelDistance(QPoint pixelDelta, QPoint angleDelta);

private:
    void reset();
    void end();

    TaskSlot m_idleEnd;
    std::function<void(SwipeDirection)> m_onSwipe;
    std::function<void(qreal)> m_onProgress;
    qreal m_accumulatedX = 0;
    qreal m_accumulatedY = 0;
    bool m_firedThisGesture = false;
};
