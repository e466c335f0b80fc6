/*
 * Turns one animator's value between 0 and 1 into a sideways shift or a rotation. start() launches
 * the first swing, and each finished swing starts the next in the other direction, unless the
 * render flag is set.
 */
#include "views/faceid/Nudge.h"

#include "core/RenderMode.h"

Nudge::Nudge(FaceEnrollment::Step step, std::function<void()> onFrame)
    : m_step(step)
{
    m_on.setOnFrame(std::move(onFrame));
    // Each end turns it back: an ease in and out that repeats forever, reversing.
    m_on.setOnFinished([this] { swing(); });
}

void Nudge::start()
{
    if (RenderMode::isActive || m_step == FaceEnrollment::Step::center)
        return;
    m_on.jumpTo(0);
    swing();
}

void Nudge::swing()
{
    if (RenderMode::isActive)
        return;
    // A finished swing rests at 0 or 1, so comparing with the midpoint tells which end it is at.
    m_on.easeTo(m_on.value() < 0.5 ? 1 : 0, Animator::easeInOut(), kSwingMs);
}

QPointF Nudge::offset() const
{
    switch (m_step) {
    case FaceEnrollment::Step::left:
        return {-kShiftPt * phase(), 0};
    case FaceEnrollment::Step::right:
        return {kShiftPt * phase(), 0};
    default:
        return {};
    }
}

qreal Nudge::rotation() const
{
    switch (m_step) {
    case FaceEnrollment::Step::tiltLeft:
        return -kTurnDegrees * phase();
    case FaceEnrollment::Step::tiltRight:
        return kTurnDegrees * phase();
    default:
        return 0;
    }
}
