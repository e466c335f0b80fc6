// The enrolment bubble's hint: it swings between rest and the way the head should go, 5
// points to the side for a turn, 8 degrees for a tilt, easing 0.8 s each way, for as long as
// its step is asked for. The straight-ahead bubble stays still; so does every still picture.
#pragma once

#include "model/FaceEnrollment.h"
#include "views/kit/Animator.h"

#include <QPointF>
#include <functional>

class Nudge
{
    Q_DISABLE_COPY_MOVE(Nudge)

public:
    static constexpr qint64 kSwingMs = 800;
    static constexpr qreal kShiftPt = 5;
    static constexpr qreal kTurnDegrees = 8;

    Nudge(FaceEnrollment::Step step, std::function<void()> onFrame);

    // Starts swinging from rest (nothing under the render flag).
    void start();

    // 0 at rest, 1 at the nudged end.
    double phase() const { return m_on.value(); }
    QPointF offset() const;
    // Degrees, clockwise on screen.
    qreal rotation() const;

private:
    void swing();

    FaceEnrollment::Step m_step;
    Animator m_on;
};
