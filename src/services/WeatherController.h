// The weather at the user's location: a fix from the location layer (or the manual location
// of the settings), the forecast for it from the forecast service, a place name, published as
// one snapshot. Refreshes every 15 minutes while the weather widget is on.
#pragma once

#include "core/Result.h"
#include "core/SharedInstance.h"
#include "core/TaskSlot.h"
#include "platform/Geocoder.h"
#include "platform/LocationProvider.h"
#include "services/HttpJson.h"
#include "services/WeatherRecords.h"

#include <QObject>
#include <QUrl>
#include <optional>

class WeatherController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WeatherController)

public:
    static constexpr qint64 kRefreshIntervalMs = 900 * 1000;
    static constexpr int kMaxHours = 24;
    static inline const QString kForecastError = QStringLiteral("Couldn't reach the forecast service.");
    static inline const QString kServiceName = QStringLiteral("forecast");
    static inline const QString kLocationError = QStringLiteral("Couldn't determine your location.");

    static WeatherController &shared() { return SharedInstance<WeatherController>::get(); }
    static void resetSharedForTesting() { SharedInstance<WeatherController>::resetForTesting(); }
    ~WeatherController() override;

    // Published.
    const std::optional<WeatherSnapshot> &snapshot() const { return m_snapshot; }
    bool isRefreshing() const { return m_isRefreshing; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    int authorizationStatus() const { return m_authorizationStatus; }
    bool isFixture() const { return m_fixture; }

    // Called whenever a weather view appears: asks for permission, or for a first fix.
    void start();
    // One fix and forecast, when the location may be used.
    void refresh();

    // The forecast of one answer, before a place name is known.
    struct Forecast
    {
        double temperature = 0;
        double feelsLike = 0;
        double high = 0;
        double low = 0;
        double windSpeedKmh = 0;
        qint64 code = 0;
        bool isDay = true;
        QList<HourlyForecast> hourly;
    };
    static QUrl forecastURL(GeoCoordinate where);
    // Fails with CannotParseResponse when there is no current temperature.
    static Result<Forecast, HttpJson::Error> parseForecast(const JSON &root, const QDateTime &now);
    // The zone the answer's hours are written in: its "timezone", else its offset, else the
    // machine's (empty).
    static QString answerTimeZone(const JSON &root);

    // The manual location of the settings, when it is complete and in range.
    static std::optional<GeoCoordinate> manualLocation();

    // Render hooks: once one ran, nothing is fetched for the rest of the process.
    static WeatherSnapshot fixtureSnapshot();
    void applyPreview(const WeatherSnapshot &snapshot);
    void applyPreviewUnavailable(int status, const std::optional<QString> &error);

    void setRequestTimeoutForTesting(int timeoutMs) { m_requestOptions.timeoutMs = timeoutMs; }

Q_SIGNALS:
    void willChange();
    void snapshotChanged();
    void isRefreshingChanged();
    void lastErrorChanged();
    void authorizationStatusChanged();

private:
    friend class SharedInstance<WeatherController>;
    WeatherController();

    void followShowWeather();
    int locationStatus() const;
    void requestFix();
    void onStatusChanged();
    void onLocated(GeoCoordinate where);
    void onLocationFailed();
    void fetch(GeoCoordinate where);
    void lookUpPlace(GeoCoordinate where, std::function<void(QList<Placemark>)> done);
    void finishFetch();

    std::optional<WeatherSnapshot> m_snapshot;
    bool m_isRefreshing = false;
    std::optional<QString> m_lastError;
    int m_authorizationStatus = LocationProvider::notDetermined;
    bool m_fixture = false;

    // Armed only while the widget is on: an idle widget costs no wake-ups.
    TaskSlot m_timer;
    HttpJson::Options m_requestOptions;

    struct Fetch
    {
        quint64 generation = 0;
        HttpJson::Handle request;
        std::optional<Forecast> forecast;
        std::optional<QList<Placemark>> placemarks;
    };
    Fetch m_fetch;
};
