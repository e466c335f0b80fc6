/*
 * Serves a manager object and a session object through a FakeBusPeer, both working on one State
 * that the test's own methods read and change. A mutex guards that State because the service
 * objects run on the peer's thread. Client calls leave their traces there, and the test's setters
 * decide how later calls are answered. Signals are sent with the mutex free.
 */
#include "support/FakeLogind.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");

// The new value travels in the changed map and the invalidated list stays empty, so a listener
// learns the state without reading the property back.
QDBusMessage lockedHintChanged(bool locked)
{
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(FakeLogind::kSessionPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    signal.setArguments({kSessionInterface, QVariantMap {{QStringLiteral("LockedHint"), locked}}, QStringList()});
    return signal;
}

class FakeLogindManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    explicit FakeLogindManager(std::shared_ptr<FakeLogind::State> state)
        : m_state(std::move(state))
    {
    }

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why, const QString &mode)
    {
        int ends[2];
        // O_CLOEXEC keeps programs the test starts from inheriting either end; an inherited write
        // end would make an inhibitor look held after its client let go.
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return {};
        QMutexLocker lock(&m_state->mutex);
        m_state->inhibitors.append({ends[0], {what, who, why, mode}});
        // The reply carries its own copy; ours is closed so only the client's keeps it open.
        QDBusUnixFileDescriptor descriptor(ends[1]);
        ::close(ends[1]);
        return descriptor;
    }

    QDBusObjectPath GetSession(const QString &id)
    {
        if (id != QLatin1String(FakeLogind::kSessionId)) {
            sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSuchSession"), QStringLiteral("No such session"));
            return {};
        }
        return QDBusObjectPath(QString::fromLatin1(FakeLogind::kSessionPath));
    }

    // The process id is ignored, so one switch decides the answer for every caller.
    QDBusObjectPath GetSessionByPID(uint)
    {
        QMutexLocker lock(&m_state->mutex);
        if (!m_state->sessionOfAnyProcess) {
            sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSessionForPID"), QStringLiteral("Not in a session"));
            return {};
        }
        return QDBusObjectPath(QString::fromLatin1(FakeLogind::kSessionPath));
    }

private:
    std::shared_ptr<FakeLogind::State> m_state;
};

class FakeLogindSession : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint READ lockedHint)

public:
    explicit FakeLogindSession(std::shared_ptr<FakeLogind::State> state)
        : m_state(std::move(state))
    {
    }

    bool lockedHint() const
    {
        QMutexLocker lock(&m_state->mutex);
        return m_state->lockedHint;
    }

public Q_SLOTS:
    void Lock()
    {
        // Decided under the lock but acted on after it, so the signal is sent with the mutex free.
        bool announce = false;
        {
            QMutexLocker lock(&m_state->mutex);
            // Counted before the refusal check, so lockCalls() includes refused requests.
            ++m_state->lockCalls;
            if (m_state->lockRefused) {
                sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), QStringLiteral("refused"));
                return;
            }
            // A session already locked sends no second signal.
            if (m_state->lockerAnswers && !m_state->lockedHint) {
                m_state->lockedHint = true;
                announce = true;
            }
        }
        if (announce)
            connection().send(lockedHintChanged(true));
    }

private:
    std::shared_ptr<FakeLogind::State> m_state;
};

} // namespace

FakeLogind::FakeLogind(PrivateBus &bus)
    : m_peer(bus)
{
    // The session object is added before the service name is served, so a client that finds the
    // manager can reach the session too. If adding fails, serve is not tried and isServing() stays
    // false.
    m_serving = m_peer.add(QString::fromLatin1(kSessionPath), std::make_unique<FakeLogindSession>(m_state))
        && m_peer.serve(QStringLiteral("org.freedesktop.login1"), kManagerPath,
            std::make_unique<FakeLogindManager>(m_state));
}

FakeLogind::~FakeLogind()
{
    for (const auto &[fd, inhibitor] : m_state->inhibitors)
        ::close(fd);
}

QList<FakeLogind::Inhibitor> FakeLogind::heldInhibitors() const
{
    QMutexLocker lock(&m_state->mutex);
    QList<Inhibitor> held;
    for (const auto &[fd, inhibitor] : m_state->inhibitors) {
        // With a zero timeout poll returns 0 at once while a write end is open, since nothing here
        // writes to the pipe. Once the last copy closes it reports POLLHUP, though only POLLIN was
        // asked for, and returns 1, so the entry is skipped. Ended entries stay in the State.
        pollfd watch {fd, POLLIN, 0};
        if (::poll(&watch, 1, 0) == 0)
            held << inhibitor;
    }
    return held;
}

void FakeLogind::setSessionOfAnyProcess(bool found)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->sessionOfAnyProcess = found;
}

void FakeLogind::setLockerAnswers(bool answers)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->lockerAnswers = answers;
}

void FakeLogind::setLockRefused(bool refused)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->lockRefused = refused;
}

void FakeLogind::setLockedHint(bool locked, bool announce)
{
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->lockedHint = locked;
    }
    // Without the announcement a client sees the new value only by reading the property.
    if (announce)
        m_peer.send(lockedHintChanged(locked));
}

int FakeLogind::lockCalls() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->lockCalls;
}

void FakeLogind::sendPrepareForSleep(bool sleeping)
{
    QDBusMessage signal = QDBusMessage::createSignal(
        kManagerPath, QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
    signal.setArguments({sleeping});
    m_peer.send(signal);
}

#include "FakeLogind.moc"
