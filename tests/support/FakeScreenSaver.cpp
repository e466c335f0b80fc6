/*
 * Answers the org.freedesktop.ScreenSaver calls on a private bus and lets a test steer and read
 * the outcome. The service object handed to the peer and the FakeScreenSaver the test holds share
 * one State, whose mutex guards access from either side. Inhibit and UnInhibit edit the list of
 * inhibitions; Lock and setActive change the active flag and announce it with the same signal,
 * sent once the mutex is released.
 */
#include "support/FakeScreenSaver.h"

#include <QDBusMessage>

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

QDBusMessage activeChanged(bool active)
{
    QDBusMessage signal
        = QDBusMessage::createSignal(kPath, QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"));
    signal.setArguments({active});
    return signal;
}

class FakeScreenSaverService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    explicit FakeScreenSaverService(std::shared_ptr<FakeScreenSaver::State> state)
        : m_state(std::move(state))
    {
    }

public Q_SLOTS:
    uint Inhibit(const QString &application, const QString &reason)
    {
        QMutexLocker lock(&m_state->mutex);
        if (m_state->refusing) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("inhibiting is not allowed"));
            return 0;
        }
        // Cookies count up from 1000 and are not reused: the first two inhibitions get 1000 and
        // 1001. The caller's bus name is kept with them for the check in UnInhibit.
        const quint32 cookie = m_state->nextCookie++;
        m_state->inhibitions.append({cookie, application, reason, message().service()});
        return cookie;
    }

    void UnInhibit(uint cookie)
    {
        QMutexLocker lock(&m_state->mutex);
        // Cookie and sender must both match; another client's cookie removes nothing and still
        // gets a normal reply.
        m_state->inhibitions.removeIf([&](const FakeScreenSaver::Inhibition &each) {
            return each.cookie == cookie && each.sender == message().service();
        });
    }

    bool GetActive()
    {
        QMutexLocker lock(&m_state->mutex);
        return m_state->active;
    }

    void Lock()
    {
        {
            QMutexLocker lock(&m_state->mutex);
            // Counted before the checks, so lockCalls() includes failed calls and calls made while
            // already active.
            ++m_state->lockCalls;
            if (!m_state->lockWorks) {
                sendErrorReply(QDBusError::NotSupported, QStringLiteral("no locker"));
                return;
            }
            // Already active means no change, so no second ActiveChanged goes out.
            if (m_state->active)
                return;
            m_state->active = true;
        }
        connection().send(activeChanged(true));
    }

private:
    std::shared_ptr<FakeScreenSaver::State> m_state;
};

} // namespace

FakeScreenSaver::FakeScreenSaver(PrivateBus &bus)
    : m_peer(bus)
{
    m_serving = m_peer.serve(
        QStringLiteral("org.freedesktop.ScreenSaver"), kPath, std::make_unique<FakeScreenSaverService>(m_state));
}

QList<FakeScreenSaver::Inhibition> FakeScreenSaver::inhibitions() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->inhibitions;
}

void FakeScreenSaver::setRefusing(bool refusing)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->refusing = refusing;
}

void FakeScreenSaver::setActive(bool active, bool announce)
{
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->active = active;
    }
    // Unlike Lock, this announces even when the flag already had that value.
    if (announce)
        m_peer.send(activeChanged(active));
}

void FakeScreenSaver::setLockWorks(bool works)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->lockWorks = works;
}

int FakeScreenSaver::lockCalls() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->lockCalls;
}

#include "FakeScreenSaver.moc"
