// The presence lock ("Lock When You Walk Away"): once the user has been idle long enough it
// looks for the enrolled face every few seconds and locks the screen when the user is
// repeatedly absent, when a stranger sits there, or at once when a matching face is judged a
// spoof. When nobody is recognised for long it stands down until the user is active again.
#pragma once

#include "core/SharedInstance.h"
#include "core/TaskSlot.h"
#include "services/FaceCheck.h"

#include <QObject>
#include <QString>
#include <limits>
#include <optional>

class PresenceMonitor : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PresenceMonitor)

public:
    enum class State { idle, watching, recognised, stranger, away, spoofed, givenUp };

    static constexpr qint64 kTickIntervalMs = 2000;
    // Checks that brought no camera frame at all for this long are said (the settings page,
    // the unlock log) instead of watching nothing in silence.
    static constexpr qint64 kNoFramesNoticeMs = 30000;

    // Created at launch; creating it starts the 2 s tick, which never stops.
    static PresenceMonitor &shared() { return SharedInstance<PresenceMonitor>::get(); }
    static void resetSharedForTesting() { SharedInstance<PresenceMonitor>::resetForTesting(); }

    State state() const { return m_state; }
    std::optional<double> lastDistance() const { return m_lastDistance; }
    std::optional<QString> lastSummary() const { return m_lastSummary; }
    bool previewing() const { return m_previewing; }
    // The camera has given the checks no frame for kNoFramesNoticeMs or longer.
    bool noFrames() const { return m_noFrames; }
    // The settings window's match test holds the camera meanwhile; the monitor stands idle.
    void setPreviewing(bool previewing);

Q_SIGNALS:
    void willChange();
    void stateChanged();
    void lastDistanceChanged();
    void lastSummaryChanged();
    void previewingChanged();
    void noFramesChanged();

private:
    friend class SharedInstance<PresenceMonitor>;
    PresenceMonitor();

    enum class Reason { noOne, notYou };

    void tick();
    void finishCheck(const FaceCheck::Readings &readings);
    void registerMiss(Reason reason);
    void noteFrames(bool any);
    void setState(State state);
    void setLastDistance(std::optional<double> distance);
    void setLastSummary(std::optional<QString> summary);
    static void lockScreen();

    State m_state = State::idle;
    std::optional<double> m_lastDistance;
    std::optional<QString> m_lastSummary;
    bool m_previewing = false;
    TaskSlot m_timer;
    int m_missCount = 0;
    bool m_checking = false;
    qint64 m_lastCheckMs = std::numeric_limits<qint64>::min();
    qint64 m_suspendedUntilMs = std::numeric_limits<qint64>::min();
    std::optional<qint64> m_unrecognisedSinceMs;
    bool m_toldUnavailable = false;
    bool m_noFrames = false;
    std::optional<qint64> m_framelessSinceMs;
};

QString toString(PresenceMonitor::State state);
