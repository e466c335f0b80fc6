#include "support/FakeLogind.h"

#include <QDBusUnixFileDescriptor>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

class FakeLogindManager : public QObject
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
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return {};
        QMutexLocker lock(&m_state->mutex);
        m_state->inhibitors.append({ends[0], {what, who, why, mode}});
        // The reply carries its own copy; ours is closed so only the client's keeps it open.
        QDBusUnixFileDescriptor descriptor(ends[1]);
        ::close(ends[1]);
        return descriptor;
    }

private:
    std::shared_ptr<FakeLogind::State> m_state;
};

} // namespace

FakeLogind::FakeLogind(PrivateBus &bus)
    : m_peer(bus)
{
    m_serving = m_peer.serve(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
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
        pollfd watch {fd, POLLIN, 0};
        if (::poll(&watch, 1, 0) == 0)
            held << inhibitor;
    }
    return held;
}

#include "FakeLogind.moc"
