#include "services/TimerController.h"

#include <cmath>

void TimerController::setTotal(double seconds)
{
    Q_EMIT willChange();
    m_total = seconds;
    Q_EMIT totalChanged();
}

void TimerController::setRemaining(double seconds)
{
    Q_EMIT willChange();
    m_remaining = seconds;
    Q_EMIT remainingChanged();
}

void TimerController::setRunning(bool running)
{
    Q_EMIT willChange();
    m_isRunning = running;
    Q_EMIT isRunningChanged();
}

void TimerController::setAnnouncingFinish(bool announcing)
{
    Q_EMIT willChange();
    m_isAnnouncingFinish = announcing;
    Q_EMIT isAnnouncingFinishChanged();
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
