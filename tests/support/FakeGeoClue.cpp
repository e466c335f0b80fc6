/*
 * Plays the GeoClue service as three D-Bus objects that share one State. A caller gets the
 * client's path from the manager, writes its desktop id and accuracy to the client and calls
 * Start. LocationUpdated then names the location object, whose properties give the coordinates.
 * The D-Bus methods and the getters at the end take the State's mutex; code that reaches the
 * fields through state() has to take it itself.
 */
#include "support/FakeGeoClue.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>

namespace {

const QString kClientPath = QStringLiteral("/org/freedesktop/GeoClue2/Client/1");
const QString kLocationPath = QStringLiteral("/org/freedesktop/GeoClue2/Client/1/Location/1");

class FakeGeoClueManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.GeoClue2.Manager")
    Q_PROPERTY(uint AvailableAccuracyLevel READ availableAccuracy)

public:
    explicit FakeGeoClueManager(std::shared_ptr<FakeGeoClue::State> state)
        : m_state(std::move(state))
    {
    }
    uint availableAccuracy() const
    {
        QMutexLocker lock(&m_state->mutex);
        return m_state->availableAccuracy;
    }

public Q_SLOTS:
    // Answers with the same path on each call, so repeated calls lead to one client and one set of
    // records.
    QDBusObjectPath GetClient() { return QDBusObjectPath(kClientPath); }

private:
    std::shared_ptr<FakeGeoClue::State> m_state;
};

class FakeGeoClueClient : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.GeoClue2.Client")
    Q_PROPERTY(QString DesktopId READ desktopId WRITE setDesktopId)
    Q_PROPERTY(uint RequestedAccuracyLevel READ requestedAccuracy WRITE setRequestedAccuracy)

public:
    FakeGeoClueClient(std::shared_ptr<FakeGeoClue::State> state, QDBusConnection bus)
        : m_state(std::move(state))
        , m_bus(std::move(bus))
    {
    }
    QString desktopId() const
    {
        QMutexLocker lock(&m_state->mutex);
        return m_state->desktopId;
    }
    void setDesktopId(const QString &id)
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->desktopId = id;
    }
    uint requestedAccuracy() const
    {
        QMutexLocker lock(&m_state->mutex);
        return m_state->requestedAccuracy;
    }
    void setRequestedAccuracy(uint level)
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->requestedAccuracy = level;
    }

public Q_SLOTS:
    // Sends exactly one reply per call: AccessDenied when denyStart is set, otherwise an empty
    // one. The call is counted either way, but running becomes true only when it is granted.
    void Start(const QDBusMessage &message)
    {
        // Stops QtDBus from replying by itself when the slot returns. From here on each path has
        // to send its own reply, or the caller waits until its call times out.
        message.setDelayedReply(true);
        {
            QMutexLocker lock(&m_state->mutex);
            ++m_state->starts;
            if (m_state->denyStart) {
                m_bus.send(message.createErrorReply(
                    QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), QStringLiteral("denied")));
                return;
            }
            m_state->running = true;
        }
        // The mutex is not recursive, so the block above must have released it before it is taken
        // again here.
        QMutexLocker lock(&m_state->mutex);
        // Both messages leave on one connection, so the order of the sends is the order the client
        // sees. With silent set, the reply goes out alone and this flag makes no difference.
        const bool locatesFirst = m_state->locatesBeforeAnswering;
        if (!locatesFirst)
            m_bus.send(message.createReply());
        if (!m_state->silent) {
            QDBusMessage signal = QDBusMessage::createSignal(
                kClientPath, QStringLiteral("org.freedesktop.GeoClue2.Client"), QStringLiteral("LocationUpdated"));
            // The old location's path comes first, then the new one, which the client reads for
            // coordinates.
            signal.setArguments({QVariant::fromValue(QDBusObjectPath(QStringLiteral("/"))),
                QVariant::fromValue(QDBusObjectPath(kLocationPath))});
            m_bus.send(signal);
        }
        if (locatesFirst)
            m_bus.send(message.createReply());
    }
    // Counts each call, even without a Start before it, so stops can exceed starts.
    void Stop()
    {
        QMutexLocker lock(&m_state->mutex);
        ++m_state->stops;
        m_state->running = false;
    }

private:
    std::shared_ptr<FakeGeoClue::State> m_state;
    QDBusConnection m_bus;
};

class FakeGeoClueLocation : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.GeoClue2.Location")
    Q_PROPERTY(double Latitude READ latitude)
    Q_PROPERTY(double Longitude READ longitude)

public:
    explicit FakeGeoClueLocation(std::shared_ptr<FakeGeoClue::State> state)
        : m_state(std::move(state))
    {
    }
    double latitude() const
    {
        QMutexLocker lock(&m_state->mutex);
        return m_state->latitude;
    }
    double longitude() const
    {
        QMutexLocker lock(&m_state->mutex);
        return m_state->longitude;
    }

private:
    std::shared_ptr<FakeGeoClue::State> m_state;
};

} // namespace

FakeGeoClue::FakeGeoClue(PrivateBus &bus)
    : m_peer(bus)
{
    // The first step that fails skips the rest and leaves m_serving false. The manager comes last,
    // so the client and location objects it leads to have been added by then.
    m_serving = m_peer.add(kLocationPath, std::make_unique<FakeGeoClueLocation>(m_state))
        && m_peer.add(kClientPath, std::make_unique<FakeGeoClueClient>(m_state, m_peer.connection()))
        && m_peer.serve(QStringLiteral("org.freedesktop.GeoClue2"), QStringLiteral("/org/freedesktop/GeoClue2/Manager"),
            std::make_unique<FakeGeoClueManager>(m_state));
}

int FakeGeoClue::starts() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->starts;
}
int FakeGeoClue::stops() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->stops;
}
bool FakeGeoClue::running() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->running;
}
QString FakeGeoClue::desktopId() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->desktopId;
}
uint FakeGeoClue::requestedAccuracy() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->requestedAccuracy;
}

#include "FakeGeoClue.moc"
