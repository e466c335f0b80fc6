// The location from GeoClue 2 on the system bus, declared here so tests can build it on a
// test bus: one client, started for each fix and stopped after its first update.
#pragma once

#include "core/TaskSlot.h"
#include "platform/LocationProvider.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>
#include <optional>

class GeoClueLocationProvider final : public QObject, public LocationProvider
{
    Q_OBJECT

public:
    static constexpr qint64 kFixTimeoutMs = 30 * 1000;
    // City level: the weather needs no more, and the user is promised no more.
    static constexpr uint kCityAccuracy = 4;

    explicit GeoClueLocationProvider(QDBusConnection bus, QObject *parent = nullptr);
    ~GeoClueLocationProvider() override;

    int status() const override { return m_status; }
    void setDelegate(Delegate delegate) override;
    void requestAuthorization() override;
    void requestLocation() override;

    // A Location object's properties as a fix; nothing without both coordinates, each a number
    // on the globe.
    static std::optional<GeoCoordinate> coordinateOf(const QVariantMap &location);

private Q_SLOTS:
    void onLocationUpdated(const QDBusObjectPath &oldPath, const QDBusObjectPath &newPath);

private:
    void setStatus(int status);
    void start();
    void startClient();
    void stop();
    void fail();

    QDBusConnection m_bus;
    int m_status = notDetermined;
    Delegate m_delegate;
    QString m_clientPath;
    bool m_starting = false;
    bool m_running = false;
    bool m_wantsFix = false;
    TaskSlot m_timeout;
    TaskSlot m_announce;
};
