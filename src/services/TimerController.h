// The countdown timer's published state, read by the closed notch's timer pill.
#pragma once

#include "core/SharedInstance.h"

#include <QObject>
#include <QString>

class TimerController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TimerController)

public:
    static TimerController &shared() { return SharedInstance<TimerController>::get(); }
    static void resetSharedForTesting() { SharedInstance<TimerController>::resetForTesting(); }

    // Seconds of the running timer; 0 when none is set.
    double total() const { return m_total; }
    void setTotal(double seconds);
    double remaining() const { return m_remaining; } // seconds
    void setRemaining(double seconds);
    bool isRunning() const { return m_isRunning; }
    void setRunning(bool running);
    // The finish announcement is showing.
    bool isAnnouncingFinish() const { return m_isAnnouncingFinish; }
    void setAnnouncingFinish(bool announcing);

    // The seconds rounded up, as "m:ss", or "h:mm:ss" from an hour on.
    static QString clock(double seconds);

Q_SIGNALS:
    void willChange();
    void totalChanged();
    void remainingChanged();
    void isRunningChanged();
    void isAnnouncingFinishChanged();

private:
    friend class SharedInstance<TimerController>;
    TimerController() = default;

    double m_total = 0;
    double m_remaining = 0;
    bool m_isRunning = false;
    bool m_isAnnouncingFinish = false;
};
