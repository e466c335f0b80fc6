#include "services/TimerController.h"

#include "core/Publish.h"

#include <cmath>

void TimerController::setTotal(double seconds)
{
    publish(*this, m_total, seconds, &TimerController::totalChanged);
}

void TimerController::setRemaining(double seconds)
{
    publish(*this, m_remaining, seconds, &TimerController::remainingChanged);
}

void TimerController::setRunning(bool running)
{
    publish(*this, m_isRunning, running, &TimerController::isRunningChanged);
}

void TimerController::setAnnouncingFinish(bool announcing)
{
    publish(*this, m_isAnnouncingFinish, announcing, &TimerController::isAnnouncingFinishChanged);
}

QString TimerController::clock(double seconds)
{
    // Not a number or below zero reads as nothing left; a day of hours is plenty.
    const double clamped = std::isnan(seconds) ? 0 : qBound(0.0, std::ceil(seconds), 1e9);
    const qint64 s = qint64(clamped);
    if (s < 3600)
        return QString::asprintf("%lld:%02lld", s / 60, s % 60);
    return QString::asprintf("%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
}
