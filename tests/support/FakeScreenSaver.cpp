#include "support/FakeScreenSaver.h"

#include <QDBusMessage>

namespace {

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
        const quint32 cookie = m_state->nextCookie++;
        m_state->inhibitions.append({cookie, application, reason, message().service()});
        return cookie;
    }

    void UnInhibit(uint cookie)
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->inhibitions.removeIf([&](const FakeScreenSaver::Inhibition &each) {
            return each.cookie == cookie && each.sender == message().service();
        });
    }

private:
    std::shared_ptr<FakeScreenSaver::State> m_state;
};

} // namespace

FakeScreenSaver::FakeScreenSaver(PrivateBus &bus)
    : m_peer(bus)
{
    m_serving = m_peer.serve(QStringLiteral("org.freedesktop.ScreenSaver"),
        QStringLiteral("/org/freedesktop/ScreenSaver"), std::make_unique<FakeScreenSaverService>(m_state));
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

#include "FakeScreenSaver.moc"
