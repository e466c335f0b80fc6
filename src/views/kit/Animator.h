// One animated value driven by the scheduler's frame ticks: a spring (response, damping
// fraction) or a timing curve over a duration, either after a delay. Tests step it in
// virtual time; under the render flag every animation lands on its end at once.
#pragma once

#include "core/Scheduler.h"
#include "core/Spring.h"
#include "core/TaskSlot.h"

#include <QColor>
#include <QEasingCurve>
#include <functional>

class Animator
{
    Q_DISABLE_COPY_MOVE(Animator)

public:
    // Progress 0…1 of the time → progress 0…1 of the value.
    using Curve = std::function<double(double)>;

    static constexpr qint64 kFrameMs = 16;

    explicit Animator(double value = 0, Scheduler &scheduler = Scheduler::shared());
    ~Animator();

    // Called after every change of the value (a widget passes its update()).
    void setOnFrame(std::function<void()> onFrame) { m_onFrame = std::move(onFrame); }
    // Called once when an animation reaches its end (not when it is replaced).
    void setOnFinished(std::function<void()> onFinished) { m_onFinished = std::move(onFinished); }

    double value() const { return m_value; }
    double target() const { return m_to; }
    bool isRunning() const { return m_onBeat || m_slot.isPending(); }

    // Stops any animation and sets the value.
    void jumpTo(double value);
    // A retargeted spring keeps the velocity it had.
    void springTo(double target, const Spring &spring, qint64 delayMs = 0);
    void easeTo(double target, const QEasingCurve &curve, qint64 durationMs, qint64 delayMs = 0);
    void curveTo(double target, Curve curve, qint64 durationMs, qint64 delayMs = 0);

    // The standard timing curves (cubic Béziers through (0,0) and (1,1)).
    static QEasingCurve easeIn();
    static QEasingCurve easeOut();
    static QEasingCurve easeInOut();

    // The colour a fraction `t` (clamped to 0…1) of the way from `from` to `to`.
    static QColor mix(const QColor &from, const QColor &to, double t);

private:
    friend class FrameBeat;
    enum class Kind { Spring, Curve };

    void start(double target, qint64 delayMs);
    void tick();
    double velocityNow() const;
    void finish();
    void stopTicking();

    Scheduler &m_scheduler;
    TaskSlot m_slot; // waits out the delay; frames come from the shared beat
    bool m_onBeat = false;
    std::function<void()> m_onFrame;
    std::function<void()> m_onFinished;
    Kind m_kind = Kind::Curve;
    Spring m_spring;
    Curve m_curve;
    qint64 m_durationMs = 0;
    double m_value = 0;
    double m_from = 0;
    double m_to = 0;
    double m_initialVelocity = 0; // in move lengths per second
    qint64 m_startMs = -1; // -1 while waiting out the delay
};
