/*
 * Measures from a thread of its own how long a program takes to answer D-Bus calls. ask() sends
 * one call and notes its start, phase and the watched process's counters; answered() turns the
 * reply into a wait and updates the records; a timer then sends the next ask. The test's thread
 * reads those records and sets the phase and process, so what both threads use is guarded by
 * m_mutex. The destructor quits the thread's event loop and joins it.
 */
#include "support/AnswerWatch.h"

#include "platform/SingleInstance.h"
#include "support/RunningProgram.h"
#include "support/Wait.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QVariantMap>

namespace {

// Errors that say no program was there to ask, as opposed to one that took its time.
bool nobodyThere(const QDBusMessage &answer)
{
    static const QStringList names {QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
        QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
        QStringLiteral("org.freedesktop.DBus.Error.Disconnected")};
    // A timed-out call is also NoReply, but with another message, so the last test below looks at
    // the text: a timeout counts as an answer that took the full kAskTimeoutMs.
    if (names.contains(answer.errorName()))
        return true;
    // The program ended with the ask in hand: a stop, not a stall.
    return answer.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")
        && answer.errorMessage().contains(QLatin1String("disconnected"));
}

} // namespace

AnswerWatch::AnswerWatch(const QString &display, const QString &busAddress)
    : m_busName(SingleInstance::busName(display))
    , m_busAddress(busAddress)
    , m_connection(QStringLiteral("answer-watch-") + QUuid::createUuid().toString(QUuid::Id128))
{
    // The clock has to run before the thread does, since the first ask reads it.
    m_clock.start();
    m_thread.reset(QThread::create([this] { run(); }));
    m_thread->start();
}

AnswerWatch::~AnswerWatch()
{
    {
        QMutexLocker lock(&m_mutex);
        // Wait for the loop to exist, so the quit below cannot come before it runs.
        while (!m_loop && m_thread->isRunning()) {
            lock.unlock();
            QThread::msleep(1);
            lock.relock();
        }
        // The quit is queued, so it is also kept when the loop exists but has not entered exec()
        // yet. Posting it under the mutex keeps run() from destroying the loop meanwhile, as run()
        // must take the mutex to clear m_loop first.
        if (m_loop)
            QMetaObject::invokeMethod(m_loop, &QEventLoop::quit, Qt::QueuedConnection);
    }
    m_thread->wait();
}

void AnswerWatch::run()
{
    // A connection of its own: the test's calls on the shared one never queue behind an ask.
    if (m_busAddress.isEmpty())
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connection);
    else
        QDBusConnection::connectToBus(m_busAddress, m_connection);
    {
        // This scope destroys the loop, and with it a watcher still waiting for a reply, before
        // the connection is dropped.
        QEventLoop loop;
        {
            QMutexLocker lock(&m_mutex);
            m_loop = &loop;
        }
        // Runs once exec() is turning; from then on each answer schedules the ask after it.
        QTimer::singleShot(0, &loop, [this] { ask(); });
        loop.exec();
        QMutexLocker lock(&m_mutex);
        m_loop = nullptr;
    }
    QDBusConnection::disconnectFromBus(m_connection);
}

void AnswerWatch::ask()
{
    QDBusConnection bus(m_connection);
    QDBusMessage call = QDBusMessage::createMethodCall(m_busName, QStringLiteral("/com/quillbeam/debug"),
        QStringLiteral("com.quillbeam.debug"), QStringLiteral("Post"));
    // An action the program knows nothing of: answered, and nothing done.
    call << QVariantMap {{QStringLiteral("action"), QString()}};
    Asked asked;
    {
        // The start, process and phase are taken together, so a setPhase() or watchWorkOf() during
        // the wait does not change what this ask is booked under.
        QMutexLocker lock(&m_mutex);
        ++m_asksSent;
        asked.startedMs = m_clock.elapsed();
        asked.pid = m_pid;
        m_askStartedMs = asked.startedMs;
        m_askPhase = m_phase;
    }
    // Read without the mutex, so the test's calls are not held up by it. Until the block below
    // stores the result, m_askQueuedNs is empty and ownWaitUnderWayMs() gives -1.
    asked.workNs = RunningProgram::mainThreadCpuNs(asked.pid);
    asked.queuedNs = RunningProgram::mainThreadQueuedNs(asked.pid);
    {
        QMutexLocker lock(&m_mutex);
        m_askPid = asked.pid;
        m_askQueuedNs = asked.queuedNs;
    }
    // The loop owns the watcher, so a reply cannot arrive after the loop is gone. m_loop is read
    // without the mutex here because run(), on this same thread, is what writes it.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kAskTimeoutMs), m_loop);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, m_loop, [this, watcher, asked] {
        watcher->deleteLater();
        answered(asked, !nobodyThere(watcher->reply()));
        QTimer::singleShot(kPaceMs, m_loop, [this] { ask(); });
    });
}

void AnswerWatch::answered(const Asked &asked, bool taken)
{
    // A second reading is taken just where the first succeeded, so below a value here means that
    // the one in `asked` can be dereferenced too.
    const std::optional<qint64> workNs = asked.workNs ? RunningProgram::mainThreadCpuNs(asked.pid) : std::nullopt;
    const std::optional<qint64> queuedNs
        = asked.queuedNs ? RunningProgram::mainThreadQueuedNs(asked.pid) : std::nullopt;
    QMutexLocker lock(&m_mutex);
    const qint64 waited = m_clock.elapsed() - asked.startedMs;
    // The records start at -1, so even a wait of 0 ms is kept. Of equal waits the earlier one
    // keeps its phase.
    if (taken && waited > m_longestMs) {
        m_longestMs = waited;
        m_longestPhase = m_askPhase;
    }
    // The share of the wait that was the program's own: with 250 ms waited and a
    // ready-without-a-core count grown by 180,000,000 ns, 250 - 180 leaves 70 ms.
    if (taken && queuedNs && asked.pid == m_pid && *queuedNs >= *asked.queuedNs) {
        // The scheduler counts a stretch ready without a core when it ends, so one begun before
        // the ask can count more than the ask waited.
        const qint64 ownMs = std::max<qint64>(0, waited - (*queuedNs - *asked.queuedNs) / 1000000);
        if (ownMs > m_longestOwnWaitMs) {
            m_longestOwnWaitMs = ownMs;
            m_longestOwnWaitPhase = m_askPhase;
        }
    }
    // The same process both times (a restart gives a new one, whose count starts again).
    if (taken && workNs && asked.pid == m_pid && *workNs >= *asked.workNs) {
        // Whole milliseconds, rounded down: 40,900,000 ns of work counts as 40.
        const qint64 workMs = (*workNs - *asked.workNs) / 1000000;
        if (workMs > m_longestWorkMs) {
            m_longestWorkMs = workMs;
            m_longestWorkPhase = m_askPhase;
        }
    }
    // No ask is under way from here until the next ask(). m_asksSent is still this ask's number,
    // as the next one goes out after this returns.
    m_askStartedMs = -1;
    m_askQueuedNs.reset();
    // An ask nobody took tells nothing of a stall: it does not count as fresh.
    if (taken)
        m_lastAnswered = m_asksSent;
}

void AnswerWatch::setPhase(const QString &phase)
{
    QMutexLocker lock(&m_mutex);
    m_phase = phase;
}

bool AnswerWatch::waitForFreshAnswer(int timeoutMs)
{
    // With ask 5 under way, `sent` is 5 and its answer is not enough: ask 6 must be answered. A
    // stall that holds up ask 5 is therefore over, and in the records, when this returns true.
    quint64 sent = 0;
    {
        QMutexLocker lock(&m_mutex);
        sent = m_asksSent;
    }
    // The test's own event loop keeps running: the program's output is read while it waits.
    return waitUntil(
        [&] {
            QMutexLocker lock(&m_mutex);
            return m_lastAnswered > sent;
        },
        timeoutMs);
}

qint64 AnswerWatch::longestMs() const
{
    QMutexLocker lock(&m_mutex);
    qint64 longest = m_longestMs;
    if (m_askStartedMs >= 0)
        longest = std::max(longest, m_clock.elapsed() - m_askStartedMs);
    return longest;
}

QString AnswerWatch::longestText() const
{
    QMutexLocker lock(&m_mutex);
    qint64 longest = m_longestMs;
    QString phase = m_longestPhase;
    // An ask still waiting can already beat the record, so a hang shows before its answer comes.
    if (m_askStartedMs >= 0 && m_clock.elapsed() - m_askStartedMs > longest) {
        longest = m_clock.elapsed() - m_askStartedMs;
        phase = m_askPhase + QStringLiteral(" (still unanswered)");
    }
    if (longest < 0)
        return QStringLiteral("no answer yet");
    return QStringLiteral("%1 ms while %2").arg(longest).arg(phase.isEmpty() ? QStringLiteral("starting") : phase);
}

void AnswerWatch::reset()
{
    // The ask under way is left alone: its whole wait, including the part before the reset, still
    // counts afterwards.
    QMutexLocker lock(&m_mutex);
    m_longestMs = -1;
    m_longestPhase.clear();
    m_longestWorkMs = -1;
    m_longestWorkPhase.clear();
    m_longestOwnWaitMs = -1;
    m_longestOwnWaitPhase.clear();
}

void AnswerWatch::watchWorkOf(qint64 pid)
{
    // An ask already out keeps the process it started with, so answered() leaves its work and own
    // wait out of the records once the two differ.
    QMutexLocker lock(&m_mutex);
    m_pid = pid;
}

qint64 AnswerWatch::longestWorkMs() const
{
    QMutexLocker lock(&m_mutex);
    return m_longestWorkMs;
}

QString AnswerWatch::longestWorkText() const
{
    QMutexLocker lock(&m_mutex);
    if (m_longestWorkMs < 0)
        return QStringLiteral("no work measured yet");
    return QStringLiteral("%1 ms of the main thread's work while %2")
        .arg(m_longestWorkMs)
        .arg(m_longestWorkPhase.isEmpty() ? QStringLiteral("starting") : m_longestWorkPhase);
}

qint64 AnswerWatch::ownWaitUnderWayMs() const
{
    // Callers hold m_mutex, which is not recursive: locking it here would deadlock. An ask sent
    // for another process than the one now watched is not measured.
    if (m_askStartedMs < 0 || !m_askQueuedNs || m_askPid != m_pid)
        return -1;
    const std::optional<qint64> queuedNs = RunningProgram::mainThreadQueuedNs(m_askPid);
    if (!queuedNs || *queuedNs < *m_askQueuedNs)
        return -1;
    // 500 ms since the ask, 120 ms of them ready without a core, gives 380. The floor of 0 covers
    // a count that grew by more than the wait.
    return std::max<qint64>(0, m_clock.elapsed() - m_askStartedMs - (*queuedNs - *m_askQueuedNs) / 1000000);
}

qint64 AnswerWatch::longestOwnWaitMs() const
{
    QMutexLocker lock(&m_mutex);
    // Both are -1 when nothing was measured, and so is the result.
    return std::max(m_longestOwnWaitMs, ownWaitUnderWayMs());
}

QString AnswerWatch::longestOwnWaitText() const
{
    QMutexLocker lock(&m_mutex);
    qint64 longest = m_longestOwnWaitMs;
    QString phase = m_longestOwnWaitPhase;
    const qint64 underWay = ownWaitUnderWayMs();
    if (underWay > longest) {
        longest = underWay;
        phase = m_askPhase + QStringLiteral(" (still unanswered)");
    }
    if (longest < 0)
        return QStringLiteral("no wait measured yet");
    return QStringLiteral("%1 ms of waiting, less the main thread's time ready without a core, while %2")
        .arg(longest)
        .arg(phase.isEmpty() ? QStringLiteral("starting") : phase);
}
