/*
 * Moves single values over time, working each one out from the scheduler's clock instead of
 * counting frames. springTo, easeTo and curveTo choose the motion and hand over to start, which
 * stops the old move, waits out any delay in the animator's own slot and then joins the FrameBeat
 * of its scheduler. The beat calls tick until finish leaves it. It holds plain pointers, so the
 * destructor must leave as well.
 */
#include "views/kit/Animator.h"

#include "core/RenderMode.h"

#include <QPointF>
#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

// The frames of every running animator of one scheduler, on one timer: animations that run
// together (the outline, the content growing in, the content leaving) change in the same
// turn of the event loop and are drawn once, not once per animator. The beat starts with
// the first animator, so one running alone ticks every frame from its own start.
class FrameBeat
{
public:
    static FrameBeat &of(Scheduler &scheduler)
    {
        // Kept to the end: an animator in a static object may leave its beat at exit.
        static auto *beats = new std::unordered_map<Scheduler *, std::unique_ptr<FrameBeat>>;
        std::unique_ptr<FrameBeat> &beat = (*beats)[&scheduler];
        if (!beat)
            beat = std::make_unique<FrameBeat>(scheduler);
        return *beat;
    }

    explicit FrameBeat(Scheduler &scheduler)
        : m_slot(scheduler)
    {
    }

    void join(Animator *animator)
    {
        m_members.push_back(animator);
        // A timer already running is left alone: restarting it for a newcomer would shift the
        // frames of the members before it.
        if (!m_slot.isPending())
            m_slot.scheduleRepeating(Animator::kFrameMs, [this] { beat(); });
    }

    void leave(Animator *animator)
    {
        m_members.erase(std::remove(m_members.begin(), m_members.end(), animator), m_members.end());
        if (m_members.empty())
            m_slot.cancel();
    }

private:
    void beat()
    {
        // A frame may end animators or start others; those joining now tick from the next beat.
        const std::vector<Animator *> due = m_members;
        for (Animator *animator : due) {
            // An earlier tick in this round may have stopped or destroyed a later animator. If A's
            // callback deletes B, B has left m_members, so its copied pointer is compared here but
            // not followed.
            if (std::find(m_members.begin(), m_members.end(), animator) != m_members.end())
                animator->tick();
        }
    }

    TaskSlot m_slot;
    std::vector<Animator *> m_members;
};

namespace {

QEasingCurve bezier(QPointF c1, QPointF c2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

} // namespace

Animator::Animator(double value, Scheduler &scheduler)
    : m_scheduler(scheduler)
    , m_slot(scheduler)
    , m_value(value)
    , m_from(value)
    , m_to(value)
{
}

Animator::~Animator()
{
    stopTicking();
}

void Animator::stopTicking()
{
    m_slot.cancel();
    // The flag keeps an animator from leaving a beat it has not joined; start calls this first, so
    // none joins twice.
    if (m_onBeat) {
        m_onBeat = false;
        FrameBeat::of(m_scheduler).leave(this);
    }
}

QEasingCurve Animator::easeIn()
{
    return bezier({0.42, 0}, {1, 1});
}

QEasingCurve Animator::easeOut()
{
    return bezier({0, 0}, {0.58, 1});
}

QEasingCurve Animator::easeInOut()
{
    return bezier({0.42, 0}, {0.58, 1});
}

QColor Animator::mix(const QColor &from, const QColor &to, double t)
{
    // An underdamped spring overshoots, and an unclamped t would carry the channels past both
    // colours.
    t = qBound(0.0, t, 1.0);
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t,
        from.greenF() + (to.greenF() - from.greenF()) * t, from.blueF() + (to.blueF() - from.blueF()) * t,
        from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

void Animator::jumpTo(double value)
{
    stopTicking();
    m_startMs = -1;
    m_from = m_to = value;
    if (m_value == value)
        return;
    m_value = value;
    if (m_onFrame)
        m_onFrame();
}

void Animator::springTo(double target, const Spring &spring, qint64 delayMs)
{
    // Read first, because velocityNow needs the old kind, spring and end points, which are
    // replaced below and in start.
    const double velocity = velocityNow();
    m_kind = Kind::Spring;
    m_spring = spring;
    const double distance = target - m_value;
    // The spring takes its speed in lengths of the new move. A value at 60 rising by 200 a second
    // and sent back to 20 has a distance of -40, so its speed is -5: away from the target. Without
    // a distance there is nothing to divide by, and a delayed move starts from rest.
    m_initialVelocity = (distance != 0 && delayMs == 0) ? velocity / distance : 0;
    start(target, delayMs);
}

void Animator::easeTo(double target, const QEasingCurve &curve, qint64 durationMs, qint64 delayMs)
{
    curveTo(
        target, [curve](double t) { return curve.valueForProgress(t); }, durationMs, delayMs);
}

void Animator::curveTo(double target, Curve curve, qint64 durationMs, qint64 delayMs)
{
    m_kind = Kind::Curve;
    // A speed left from an earlier spring would get a curve with equal ends past start's check for
    // nothing to do.
    m_initialVelocity = 0;
    m_curve = std::move(curve);
    m_durationMs = qMax<qint64>(0, durationMs);
    start(target, delayMs);
}

void Animator::start(double target, qint64 delayMs)
{
    stopTicking();
    m_from = m_value;
    m_to = target;
    if (RenderMode::isActive || (m_from == m_to && m_initialVelocity == 0)) {
        m_startMs = -1;
        // This path has no tick, so m_onFinished is not called, and m_onFrame only when the value
        // changes.
        if (m_value != m_to) {
            m_value = m_to;
            if (m_onFrame)
                m_onFrame();
        }
        return;
    }
    auto begin = [this] {
        // Time counts from the end of the delay. On a beat already running, the first tick can
        // come sooner than kFrameMs.
        m_startMs = m_scheduler.nowMs();
        m_from = m_value;
        m_onBeat = true;
        FrameBeat::of(m_scheduler).join(this);
    };
    m_startMs = -1;
    if (delayMs > 0)
        m_slot.schedule(delayMs, begin);
    else
        begin();
}

double Animator::velocityNow() const
{
    if (m_kind != Kind::Spring || m_startMs < 0 || !isRunning())
        return 0;
    const double seconds = (m_scheduler.nowMs() - m_startMs) / 1000.0;
    return (m_to - m_from) * m_spring.velocity(seconds, m_initialVelocity);
}

void Animator::tick()
{
    const double seconds = (m_scheduler.nowMs() - m_startMs) / 1000.0;
    bool done = false;
    if (m_kind == Kind::Spring) {
        const double settle = m_spring.settlingSeconds();
        done = seconds >= settle;
        m_value = done ? m_to : m_from + (m_to - m_from) * m_spring.value(seconds, m_initialVelocity);
    } else {
        // With 50 of 200 ms gone the progress is 0.25; a duration of 0 is complete at its first
        // tick, without a division.
        const double progress = m_durationMs > 0 ? qMin(1.0, seconds * 1000.0 / m_durationMs) : 1.0;
        done = progress >= 1.0;
        m_value = done ? m_to : m_from + (m_to - m_from) * m_curve(progress);
    }
    // Finishing before the callbacks lets them see the animator at rest, and a move they start is
    // not stopped by it.
    if (done)
        finish();
    if (m_onFrame)
        m_onFrame();
    if (done && m_onFinished)
        m_onFinished();
}

void Animator::finish()
{
    stopTicking();
    m_startMs = -1;
    m_initialVelocity = 0;
    m_from = m_to;
}
