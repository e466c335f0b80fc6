/*
 * Puts one service object on the private bus through a FakeBusPeer and appends the arguments of
 * each Notify call to a State shared with the test. The mutex in that State is needed because
 * calls arrive on the peer's thread while the test reads from its own.
 */
#include "support/FakeNotificationRecorder.h"

#include <QDBusArgument>

namespace {

class FakeNotificationRecorderService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit FakeNotificationRecorderService(std::shared_ptr<FakeNotificationRecorder::State> state)
        : m_state(std::move(state))
    {
    }

public Q_SLOTS:
    uint Notify(const QString &application, uint replacesId, const QString &icon, const QString &summary,
        const QString &body, const QStringList &actions, const QVariantMap &hints, int timeoutMs)
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->received.append({application, replacesId, icon, summary, body, actions, hints, timeoutMs});
        // The id is the list's size after appending, so the first is 1 and 0 is not handed out. A
        // replacement gets a new id too: a third call with replacesId 1 returns 3.
        return uint(m_state->received.size());
    }

    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

private:
    std::shared_ptr<FakeNotificationRecorder::State> m_state;
};

} // namespace

FakeNotificationRecorder::FakeNotificationRecorder(PrivateBus &bus)
    : m_peer(bus)
{
    m_serving = m_peer.serve(QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"), std::make_unique<FakeNotificationRecorderService>(m_state));
}

QList<FakeNotificationRecorder::Notification> FakeNotificationRecorder::received() const
{
    QMutexLocker lock(&m_state->mutex);
    // Returns a copy made under the lock, so later calls do not change what the test holds.
    return m_state->received;
}

#include "FakeNotificationRecorder.moc"
