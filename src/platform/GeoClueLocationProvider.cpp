// GeoClue 2: Manager.GetClient, the client's DesktopId and accuracy, Start, the first
// LocationUpdated, then Stop. All calls are asynchronous, so an agent's question never
// blocks the panel.
#include "platform/GeoClueLocationProvider.h"

#include "core/AppIdentity.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>
#include <cmath>
#include <utility>

namespace {

const QString kService = QStringLiteral("org.freedesktop.GeoClue2");
const QString kManagerPath = QStringLiteral("/org/freedesktop/GeoClue2/Manager");
const QString kManager = QStringLiteral("org.freedesktop.GeoClue2.Manager");
const QString kClient = QStringLiteral("org.freedesktop.GeoClue2.Client");
const QString kLocation = QStringLiteral("org.freedesktop.GeoClue2.Location");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kAccessDenied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");

// True when the service runs already or the bus can start it on demand; GeoClue is often not
// running until someone calls it.
bool isReachable(const QDBusConnection &bus)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(kService).value()
        || bus.interface()->activatableServiceNames().value().contains(kService);
}

QDBusMessage call(const QString &path, const QString &interface, const QString &method, const QVariantList &args = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(args);
    return message;
}

} // namespace

std::unique_ptr<LocationProvider> LocationProvider::createSystem()
{
    return std::make_unique<GeoClueLocationProvider>(QDBusConnection::systemBus());
}

GeoClueLocationProvider::GeoClueLocationProvider(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    // Restricted lasts for the life of the object: no call is sent to the service, and
    // requestLocation() answers with a failure.
    if (!isReachable(m_bus)) {
        m_status = restricted;
        return;
    }
    // No accuracy at all means location services are switched off system-wide.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call(kManagerPath, kProperties, QStringLiteral("Get"),
                                                    {kManager, QStringLiteral("AvailableAccuracyLevel")})),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        // An error leaves the status undetermined, and so does any level above 0. The check of
        // m_status keeps this late answer from overwriting what a Start has already settled.
        if (!reply.isError() && reply.value().variant().toUInt() == 0 && m_status == notDetermined)
            setStatus(denied);
    });
}

GeoClueLocationProvider::~GeoClueLocationProvider()
{
    if (m_running || m_starting)
        stop();
}

void GeoClueLocationProvider::setDelegate(Delegate delegate)
{
    m_delegate = std::move(delegate);
    // Announced from the scheduler, not inside this call, so the delegate learns a status that was
    // set before it was attached, such as restricted from the constructor.
    m_announce.schedule(0, [this] {
        if (m_delegate.statusChanged)
            m_delegate.statusChanged();
    });
}

// Tells the delegate only of a change; setting the same status again is silent.
void GeoClueLocationProvider::setStatus(int status)
{
    if (status == m_status)
        return;
    m_status = status;
    if (m_delegate.statusChanged)
        m_delegate.statusChanged();
}

// Authorisation is learnt by starting the client: Start's answer sets authorized or denied. As
// m_wantsFix stays unset, a location that arrives from this start stops the client and is then
// dropped.
void GeoClueLocationProvider::requestAuthorization()
{
    if (m_status == restricted)
        return;
    start();
}

// Ends in the delegate's located() or failed(). Requests made while one is pending share its
// timeout and its single answer.
void GeoClueLocationProvider::requestLocation()
{
    if (m_status == restricted) {
        // The shared scheduler may run this task after the provider is gone; the QPointer is null
        // by then and nothing happens.
        QPointer<GeoClueLocationProvider> self(this);
        Scheduler::shared().schedule(0, [self] {
            if (self)
                self->fail();
        });
        return;
    }
    m_wantsFix = true;
    // A second request does not push the deadline back: it still counts from the first.
    if (!m_timeout.isPending())
        m_timeout.schedule(kFixTimeoutMs, [this] {
            if (m_running || m_starting)
                stop();
            fail();
        });
    start();
}

// The request is cleared before the callback, so a delegate that asks again from failed() begins a
// new one with its own timeout.
void GeoClueLocationProvider::fail()
{
    m_wantsFix = false;
    m_timeout.cancel();
    if (m_delegate.failed)
        m_delegate.failed();
}

// Does nothing while a client is starting or running; the request then waits for that client's
// next location.
void GeoClueLocationProvider::start()
{
    if (m_running || m_starting)
        return;
    m_starting = true;
    // The client's path is kept after the first GetClient, so later starts skip the subscription
    // and the settings.
    if (!m_clientPath.isEmpty()) {
        startClient();
        return;
    }
    auto *watcher
        = new QDBusPendingCallWatcher(m_bus.asyncCall(call(kManagerPath, kManager, QStringLiteral("GetClient"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isError()) {
            // Cleared so that a later request can try again; otherwise start() would return at
            // once from then on.
            m_starting = false;
            if (reply.error().name() == kAccessDenied)
                setStatus(denied);
            // With only authorisation asked for there is no request to fail, and the delegate
            // hears of a status change at most.
            if (m_wantsFix)
                fail();
            return;
        }
        m_clientPath = reply.value().path();
        // Subscribed before Start is sent, so the first location cannot slip past.
        m_bus.connect(kService, m_clientPath, kClient, QStringLiteral("LocationUpdated"), this,
            SLOT(onLocationUpdated(QDBusObjectPath, QDBusObjectPath)));
        // One connection delivers in order: both settings reach the client before Start.
        m_bus.asyncCall(call(m_clientPath, kProperties, QStringLiteral("Set"),
            {kClient, QStringLiteral("DesktopId"),
                QVariant::fromValue(QDBusVariant(QString::fromLatin1(AppIdentity::kDesktopId)))}));
        // Properties.Set takes its value as a D-Bus variant; without the QDBusVariant wrapper the
        // call would have another signature.
        m_bus.asyncCall(call(m_clientPath, kProperties, QStringLiteral("Set"),
            {kClient, QStringLiteral("RequestedAccuracyLevel"), QVariant::fromValue(QDBusVariant(kCityAccuracy))}));
        startClient();
    });
}

void GeoClueLocationProvider::startClient()
{
    auto *watcher
        = new QDBusPendingCallWatcher(m_bus.asyncCall(call(m_clientPath, kClient, QStringLiteral("Start"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        // A fix that came before this answer (or a stop) has already stopped the client.
        const bool stillStarting = std::exchange(m_starting, false);
        const QDBusPendingReply<> reply = *w;
        if (reply.isError()) {
            if (reply.error().name() == kAccessDenied)
                setStatus(denied);
            if (m_wantsFix)
                fail();
            return;
        }
        // If a location came first, stop() has cleared m_starting, and this stays false. Setting
        // it to true would mark a stopped client as running, and start() would refuse every later
        // request.
        m_running = stillStarting;
        // Start succeeded, so access was granted even if the client has been stopped since.
        setStatus(authorized);
    });
}

// The flags drop at once, without waiting for the service, so updates still on their way are
// ignored by onLocationUpdated().
void GeoClueLocationProvider::stop()
{
    m_running = false;
    m_starting = false;
    if (!m_clientPath.isEmpty())
        m_bus.asyncCall(call(m_clientPath, kClient, QStringLiteral("Stop")));
}

std::optional<GeoCoordinate> GeoClueLocationProvider::coordinateOf(const QVariantMap &location)
{
    bool latOk = false, lonOk = false;
    const double latitude = location.value(QStringLiteral("Latitude")).toDouble(&latOk);
    const double longitude = location.value(QStringLiteral("Longitude")).toDouble(&lonOk);
    // A service's "nan" or a point off the globe is no fix: the weather would ask for it.
    if (!latOk || !lonOk || !(std::abs(latitude) <= 90) || !(std::abs(longitude) <= 180))
        return std::nullopt;
    return GeoCoordinate {latitude, longitude};
}

// The signal carries only object paths, the old and the new, so the coordinates need a second call
// to read the new object's properties.
void GeoClueLocationProvider::onLocationUpdated(const QDBusObjectPath &, const QDBusObjectPath &newPath)
{
    // The location may come before Start's answer: both are in flight at once.
    if (!m_running && !m_starting)
        return;
    // The client runs only until its first fix: the weather never keeps location updates going.
    stop();
    auto *watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(call(newPath.path(), kProperties, QStringLiteral("GetAll"), {kLocation})), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        // The timeout keeps running during this read. If it fired first, the delegate has already
        // been told of the failure and must not get a fix as well.
        if (!m_wantsFix)
            return;
        const QDBusPendingReply<QVariantMap> reply = *w;
        // An error becomes an empty map, which coordinateOf() rejects, so a failed read and a bad
        // point both end in fail().
        const std::optional<GeoCoordinate> fix = coordinateOf(reply.isError() ? QVariantMap() : reply.value());
        if (!fix) {
            fail();
            return;
        }
        // Cleared before the callback, as in fail(), so located() may ask for another fix.
        m_wantsFix = false;
        m_timeout.cancel();
        if (m_delegate.located)
            m_delegate.located(*fix);
    });
}
