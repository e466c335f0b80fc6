#include "services/TimerController.h"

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
