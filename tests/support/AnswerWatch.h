// Watches how long the real program's main thread leaves its debug channel unanswered while a
// test drives it: a thread of its own keeps calling the channel's Post method with an action
// that does nothing, on a bus connection of its own, and keeps the longest wait for an answer
// and what the test was doing when that ask went out. Asks the program cannot take (not
// started yet, or between a stop and a start) are not waits. Given the program's process, it
// also keeps the most processor time the main thread spent while one ask waited: its own work
// before it could answer, which a machine too busy to run it does not lengthen; and the longest
// wait less the time that thread stood ready while other work held every core: the program's
// own part of a wait (its work, and whatever it waited on), which the machine's load does not
// lengthen either.
#pragma once

#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <memory>
#include <optional>

class QEventLoop;
class QThread;

class AnswerWatch
{
    Q_DISABLE_COPY_MOVE(AnswerWatch)

public:
    // An ask taking longer than this is a hang; the watch counts it and asks again.
    static constexpr int kAskTimeoutMs = 600000;
    // Between an answer and the next ask: often enough to see a stall of a tenth of a second,
    // seldom enough to cost the program nothing it would notice.
    static constexpr int kPaceMs = 20;

    // Watches the program on `display` (its bus name follows the display) from now on, on the
    // bus at `busAddress` (the session bus when empty).
    explicit AnswerWatch(const QString &display, const QString &busAddress = {});
    ~AnswerWatch();

    // Names what the test does from now on; the longest wait says during what it came.
    void setPhase(const QString &phase);
    // True once an ask sent after this call has been answered (so a stall of the main thread
    // under way at the call is measured whole); false when `timeoutMs` passed first.
    bool waitForFreshAnswer(int timeoutMs = 60000);
    // The longest wait so far in milliseconds, the ask still waiting included; -1 before any
    // ask was answered or is waiting.
    qint64 longestMs() const;
    // The longest wait with its phase, for a failure message: "812 ms while adding one".
    QString longestText() const;
    // Forgets the waits so far (the phase stays).
    void reset();

    // From now on, the main thread of process `pid` is the one whose work during each ask is
    // measured (0: none).
    void watchWorkOf(qint64 pid);
    // The most processor time in milliseconds the main thread spent while one ask waited; -1
    // before any was measured.
    qint64 longestWorkMs() const;
    // The same with its phase, for a failure message.
    QString longestWorkText() const;
    // The longest wait less the time the watched main thread stood ready to run meanwhile while
    // other work held every core, the ask still waiting included; -1 before any was measured.
    qint64 longestOwnWaitMs() const;
    // The same with its phase, for a failure message.
    QString longestOwnWaitText() const;

private:
    void run();
    void ask();
    struct Asked
    {
        qint64 startedMs = 0;
        qint64 pid = 0;
        // The main thread's processor time, and its time ready without a core, when the ask
        // went out.
        std::optional<qint64> workNs;
        std::optional<qint64> queuedNs;
    };
    // The wait of the ask under way less its main thread's time ready without a core, -1 when
    // none is under way or it cannot be measured; with the mutex held.
    qint64 ownWaitUnderWayMs() const;
    void answered(const Asked &asked, bool taken);

    mutable QMutex m_mutex;
    QElapsedTimer m_clock;
    const QString m_busName;
    const QString m_busAddress;
    const QString m_connection;
    QString m_phase;
    qint64 m_longestMs = -1;
    QString m_longestPhase;
    qint64 m_pid = 0;
    qint64 m_longestWorkMs = -1;
    QString m_longestWorkPhase;
    qint64 m_longestOwnWaitMs = -1;
    QString m_longestOwnWaitPhase;
    // The ask under way (its start on m_clock, -1 when none) and its phase; asks are numbered
    // from 1 and go one at a time.
    qint64 m_askStartedMs = -1;
    qint64 m_askPid = 0;
    std::optional<qint64> m_askQueuedNs;
    QString m_askPhase;
    quint64 m_asksSent = 0;
    quint64 m_lastAnswered = 0;
    // Lives in the watching thread.
    QEventLoop *m_loop = nullptr;
    std::unique_ptr<QThread> m_thread;
};
