/*
 * Keeps a weather snapshot up to date from a location fix, a forecast request and a place-name
 * lookup. A fix, whether from the platform or the manual setting, arrives in onLocated(), which
 * starts one round of fetch(): the forecast and the place name are requested side by side, and
 * whichever answer comes second calls finishFetch() to publish the snapshot. A failed forecast
 * ends the round at once with an error. The round's state sits in m_fetch, whose generation number
 * tells late answers from current ones, while m_isRefreshing keeps rounds from overlapping.
 * Preview data sets m_fixture, which stops the timer and turns start() and refresh() into no-ops.
 */
#include "services/WeatherController.h"

#include "core/DecimalText.h"
#include "core/IcuFormat.h"
#include "core/Publish.h"
#include "core/WallClock.h"
#include "platform/Platform.h"
#include "services/Settings.h"

#include <QPointer>
#include <QTimeZone>
#include <QUrlQuery>
#include <cmath>

namespace {

// The quoted T is a literal letter to ICU. The text carries no offset, so it names a moment only
// together with the zone from answerTimeZone().
const QString kHourPattern = QStringLiteral("yyyy-MM-dd'T'HH:mm");
// The service writes its hours in Western digits and the Gregorian calendar, whatever the
// user's locale (Arabic digits under ar_EG, the Buddhist era under th_TH).
const QString kServiceLocale = QStringLiteral("en_US_POSIX");

} // namespace

WeatherController::WeatherController()
{
    connect(&Settings::shared(), &Settings::changed, this, [this](Settings::Option option) {
        if (option == Settings::Option::showWeather)
            followShowWeather();
        // A manual location set or cleared is a new answer to "where are we".
        if (option == Settings::Option::weatherManualLocation)
            onStatusChanged();
    });
    // The signal above reports later changes only, so the timer has to be brought in line with the
    // setting's present value here.
    followShowWeather();
    // The provider's callbacks may come after this object is gone, so each one checks a QPointer
    // instead of capturing a bare this.
    QPointer<WeatherController> self(this);
    LocationProvider::Delegate delegate;
    delegate.statusChanged = [self] {
        if (self)
            self->onStatusChanged();
    };
    delegate.located = [self](GeoCoordinate where) {
        if (self)
            self->onLocated(where);
    };
    delegate.failed = [self] {
        if (self)
            self->onLocationFailed();
    };
    Platform::shared().get<LocationProvider>().setDelegate(std::move(delegate));
}

WeatherController::~WeatherController()
{
    // The reply handler given to HttpJson::get() captures this unguarded, so the request must not
    // outlive the controller.
    m_fetch.request.cancel();
}

// Brings the refresh timer in line with the setting and the preview flag. It can be called
// repeatedly: a timer already pending keeps its beat instead of starting its interval over.
// Turning weather on fetches nothing by itself here; that is left to start() or the next tick.
void WeatherController::followShowWeather()
{
    if (!Settings::shared().showWeather() || m_fixture) {
        m_timer.cancel();
        return;
    }
    if (!m_timer.isPending())
        m_timer.scheduleRepeating(kRefreshIntervalMs, [this] {
            if (Settings::shared().showWeather())
                refresh();
        });
}

std::optional<GeoCoordinate> WeatherController::manualLocation()
{
    const SettingsValue::DoubleMap &map = Settings::shared().weatherManualLocation();
    const auto latitude = map.constFind(QStringLiteral("latitude"));
    const auto longitude = map.constFind(QStringLiteral("longitude"));
    if (latitude == map.constEnd() || longitude == map.constEnd())
        return std::nullopt;
    // Written as a negated "within range" test so that NaN is turned away too: every comparison
    // with NaN is false, whereas "abs > 90" would let it through. The limits themselves, 90 and
    // 180, are accepted.
    if (!(std::abs(*latitude) <= 90) || !(std::abs(*longitude) <= 180))
        return std::nullopt;
    return GeoCoordinate {*latitude, *longitude};
}

// A valid manual location counts as authorized whatever the platform says, so weather works
// without location permission. A half-filled or out-of-range one falls back to the platform's
// status.
int WeatherController::locationStatus() const
{
    if (manualLocation())
        return LocationProvider::authorized;
    return Platform::shared().get<LocationProvider>().status();
}

void WeatherController::requestFix()
{
    if (const std::optional<GeoCoordinate> manual = manualLocation()) {
        // The manual location is every fix; it arrives on a later turn like a real one.
        QPointer<WeatherController> self(this);
        Scheduler::shared().schedule(0, [self, where = *manual] {
            if (self)
                self->onLocated(where);
        });
        return;
    }
    Platform::shared().get<LocationProvider>().requestLocation();
}

// With permission undecided this only asks for it; the first fix then follows from
// onStatusChanged(). With permission and a snapshot already there, nothing is requested and
// renewal is left to the timer.
void WeatherController::start()
{
    if (!Settings::shared().showWeather() || m_fixture)
        return;
    publish(*this, m_authorizationStatus, locationStatus(), &WeatherController::authorizationStatusChanged);
    const int status = locationStatus();
    if (status == LocationProvider::authorized) {
        if (!m_snapshot)
            requestFix();
    } else if (status == LocationProvider::notDetermined) {
        Platform::shared().get<LocationProvider>().requestAuthorization();
    }
}

// Unlike start(), this never asks for authorization, so a timer tick cannot bring up a permission
// request.
void WeatherController::refresh()
{
    if (m_fixture)
        return;
    if (locationStatus() == LocationProvider::authorized)
        requestFix();
}

void WeatherController::onStatusChanged()
{
    const int status = locationStatus();
    publish(*this, m_authorizationStatus, status, &WeatherController::authorizationStatusChanged);
    if (status == LocationProvider::authorized)
        requestFix();
}

void WeatherController::onLocated(GeoCoordinate where)
{
    fetch(where);
}

// Only the error changes: a snapshot from an earlier round stays, and m_isRefreshing needs no
// reset because a round begins only once a fix has arrived.
void WeatherController::onLocationFailed()
{
    publish(*this, m_lastError, std::optional<QString>(kLocationError), &WeatherController::lastErrorChanged);
}

QUrl WeatherController::forecastURL(GeoCoordinate where)
{
    QUrl url(HttpJson::serviceRoot(Settings::shared().weatherServiceURL()) + QStringLiteral("/v1/forecast"),
        QUrl::StrictMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("latitude"), DecimalText::shortest(where.latitude));
    query.addQueryItem(QStringLiteral("longitude"), DecimalText::shortest(where.longitude));
    query.addQueryItem(QStringLiteral("current"),
        QStringLiteral("temperature_2m,apparent_temperature,wind_speed_10m,weather_code,is_day"));
    query.addQueryItem(QStringLiteral("hourly"), QStringLiteral("temperature_2m,weather_code,is_day"));
    query.addQueryItem(QStringLiteral("daily"), QStringLiteral("temperature_2m_max,temperature_2m_min"));
    query.addQueryItem(QStringLiteral("temperature_unit"), QStringLiteral("celsius"));
    query.addQueryItem(QStringLiteral("wind_speed_unit"), QStringLiteral("kmh"));
    query.addQueryItem(QStringLiteral("timezone"), QStringLiteral("auto"));
    // Two days, because the hourly list starts from now: at 22:30 today has only 23:00 left, and
    // the later hours must come from tomorrow.
    query.addQueryItem(QStringLiteral("forecast_days"), QStringLiteral("2"));
    url.setQuery(query);
    return url;
}

// Prefers the zone's name, if Qt knows it, since a name also covers a clock change within the
// forecast. Otherwise it builds a fixed offset, and returns an empty string when neither is
// usable.
QString WeatherController::answerTimeZone(const JSON &root)
{
    // The hours are local times of the place, which "timezone=auto" asked for.
    const std::optional<QString> zone = root[QStringLiteral("timezone")].text(TextBounds::Kind::Name);
    if (zone && QTimeZone::isTimeZoneIdAvailable(zone->toUtf8()))
        return *zone;
    const std::optional<qint64> offset = root[QStringLiteral("utc_offset_seconds")].intValue();
    if (offset && std::abs(*offset) < 24 * 3600) {
        // The sign is written separately because the minutes are absolute: -12600 s gives 210
        // minutes and "GMT-03:30", and -1800 s keeps its minus as "GMT-00:30". Spare seconds are
        // dropped.
        const qint64 minutes = std::abs(*offset) / 60;
        return QStringLiteral("GMT%1%2:%3")
            .arg(QLatin1Char(*offset < 0 ? '-' : '+'))
            .arg(minutes / 60, 2, 10, QLatin1Char('0'))
            .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    }
    return {};
}

// The current temperature is the one value a forecast cannot do without. Missing feels-like, high
// and low values take its place, wind and code fall back to 0, and a missing day flag counts as
// day.
Result<WeatherController::Forecast, HttpJson::Error> WeatherController::parseForecast(
    const JSON &root, const QDateTime &now)
{
    const JSON current = root[QStringLiteral("current")];
    const std::optional<double> temperature = current[QStringLiteral("temperature_2m")].doubleValue();
    if (!temperature)
        return Result<Forecast, HttpJson::Error>::failure(HttpJson::Error::CannotParseResponse);

    Forecast forecast;
    forecast.temperature = *temperature;
    const JSON hourly = root[QStringLiteral("hourly")];
    const QList<JSON> times = hourly[QStringLiteral("time")].array();
    const QList<JSON> temperatures = hourly[QStringLiteral("temperature_2m")].array();
    const QList<JSON> codes = hourly[QStringLiteral("weather_code")].array();
    const QList<JSON> days = hourly[QStringLiteral("is_day")].array();
    const QString zone = answerTimeZone(root);
    // The arrays are parallel, so i must stay the index into the raw answer even when entries are
    // skipped. The limit counts hours kept, not hours read.
    for (qsizetype i = 0; i < times.size() && forecast.hourly.size() < kMaxHours; ++i) {
        const std::optional<QString> text = times[i].text(TextBounds::Kind::Name);
        if (!text)
            continue;
        const std::optional<QDateTime> date = IcuFormat::parseDate(*text, kHourPattern, kServiceLocale, zone);
        // At 14:20 the 14:00 entry is dropped and the list starts at 15:00; at exactly 14:00 that
        // hour is kept.
        if (!date || *date < now)
            continue;
        // The other arrays may be shorter than the list of times, hence the bounds checks. An hour
        // without temperature or code is left out rather than filled with a guess.
        const std::optional<double> hourTemperature
            = i < temperatures.size() ? temperatures[i].doubleValue() : std::nullopt;
        const std::optional<qint64> code = i < codes.size() ? codes[i].intValue() : std::nullopt;
        if (!hourTemperature || !code)
            continue;
        const std::optional<qint64> day = i < days.size() ? days[i].intValue() : std::nullopt;
        forecast.hourly.append(HourlyForecast {*date, *hourTemperature, *code, day ? *day == 1 : true});
    }

    const JSON daily = root[QStringLiteral("daily")];
    forecast.feelsLike = current[QStringLiteral("apparent_temperature")].doubleValue().value_or(*temperature);
    // Index 0 is the first of the two days requested, which is today at the place.
    forecast.high = daily[QStringLiteral("temperature_2m_max")][0].doubleValue().value_or(*temperature);
    forecast.low = daily[QStringLiteral("temperature_2m_min")][0].doubleValue().value_or(*temperature);
    forecast.windSpeedKmh = current[QStringLiteral("wind_speed_10m")].doubleValue().value_or(0);
    forecast.code = current[QStringLiteral("weather_code")].intValue().value_or(0);
    const std::optional<qint64> isDay = current[QStringLiteral("is_day")].intValue();
    forecast.isDay = isDay ? *isDay == 1 : true;
    return Result<Forecast, HttpJson::Error>::success(std::move(forecast));
}

void WeatherController::lookUpPlace(GeoCoordinate where, std::function<void(QList<Placemark>)> done)
{
    // Linux names no place by itself; the manual location comes with the name the user gave.
    const std::optional<GeoCoordinate> manual = manualLocation();
    // Exact comparison is enough, as requestFix() hands on an unchanged copy of the setting. If
    // the setting has changed since, the coordinate goes to the geocoder like any other.
    if (manual && *manual == where) {
        const QString name = Settings::shared().weatherManualPlaceName().trimmed();
        QList<Placemark> placemarks;
        if (!name.isEmpty())
            placemarks.append(Placemark {name, std::nullopt});
        // Answered on a later turn, so done never runs inside fetch(). A blank name gives an empty
        // list, which still counts as an answer.
        Scheduler::shared().schedule(0, [done = std::move(done), placemarks] { done(placemarks); });
        return;
    }
    Platform::shared().get<Geocoder>().reverseGeocode(where, std::move(done));
}

// Starts a round unless one is running; a fix that arrives meanwhile is dropped, not queued.
void WeatherController::fetch(GeoCoordinate where)
{
    if (m_isRefreshing)
        return;
    publish(*this, m_isRefreshing, true, &WeatherController::isRefreshingChanged);
    // Resetting m_fetch clears the last round's answers but also its generation, so the number is
    // carried over and raised. Otherwise a late answer could match the new round.
    const quint64 generation = m_fetch.generation + 1;
    m_fetch = Fetch();
    m_fetch.generation = generation;
    QPointer<WeatherController> self(this);
    lookUpPlace(where, [self, generation](QList<Placemark> placemarks) {
        if (!self || self->m_fetch.generation != generation || !self->m_isRefreshing)
            return;
        self->m_fetch.placemarks = std::move(placemarks);
        // An optional without a value means "not answered yet", so an empty list of placemarks
        // still lets the round finish.
        if (self->m_fetch.forecast)
            self->finishFetch();
    });
    m_fetch.request = HttpJson::get(
        forecastURL(where), this,
        [this, generation](const HttpJson::Outcome &outcome) {
            if (m_fetch.generation != generation)
                return;
            Result<Forecast, HttpJson::Error> forecast = outcome
                ? parseForecast(outcome.value(), WallClock::current())
                : Result<Forecast, HttpJson::Error>::failure(outcome.error());
            // The earlier snapshot stays on failure; only the error and the refreshing flag
            // change.
            if (!forecast) {
                // The place lookup's answer is dropped with the fetch.
                ++m_fetch.generation;
                publish(*this, m_lastError,
                    std::optional<QString>(HttpJson::failureSentence(forecast.error(), kServiceName)),
                    &WeatherController::lastErrorChanged);
                publish(*this, m_isRefreshing, false, &WeatherController::isRefreshingChanged);
                return;
            }
            m_fetch.forecast = forecast.value();
            if (m_fetch.placemarks)
                finishFetch();
        },
        m_requestOptions);
}

// Runs once both answers are in; it dereferences both optionals unchecked.
void WeatherController::finishFetch()
{
    const Forecast forecast = *m_fetch.forecast;
    std::optional<QString> placeName;
    if (!m_fetch.placemarks->isEmpty()) {
        const Placemark &first = m_fetch.placemarks->first();
        placeName = first.locality ? first.locality : first.name;
    }
    // Closes the round, so a repeated answer to it no longer matches. The next fetch() raises the
    // number again.
    ++m_fetch.generation;
    const WeatherSnapshot snapshot {forecast.temperature, forecast.feelsLike, forecast.high, forecast.low,
        forecast.windSpeedKmh, forecast.code, forecast.isDay, placeName, forecast.hourly, WallClock::current()};
    publish(*this, m_snapshot, std::optional<WeatherSnapshot>(snapshot), &WeatherController::snapshotChanged);
    publish(*this, m_lastError, std::optional<QString>(), &WeatherController::lastErrorChanged);
    // Published last, so whoever reacts to the end of refreshing finds the new snapshot in place
    // and the old error cleared.
    publish(*this, m_isRefreshing, false, &WeatherController::isRefreshingChanged);
}

WeatherSnapshot WeatherController::fixtureSnapshot()
{
    const QDateTime now = WallClock::current().toLocalTime();
    // Rounds up to a whole hour: 14:20 gives a base of 15:00 and, as the loop starts at 1, a first
    // entry of 16:00. At exactly 14:00 the base stays and the first entry is 15:00.
    QDateTime base(now.date(), QTime(now.time().hour(), 0));
    if (base < now)
        base = base.addSecs(3600);
    QList<HourlyForecast> hourly;
    for (int i = 1; i <= 12; ++i) {
        const QDateTime date = base.addSecs(qint64(i) * 3600);
        // Order matters for i = 12, which divides by both 4 and 3 and gets 61. So 4, 8 and 12 get
        // 61, then 3, 6 and 9 get 2, and the rest 0.
        const qint64 code = i % 4 == 0 ? 61 : i % 3 == 0 ? 2 : 0;
        const int hour = date.time().hour();
        hourly.append(HourlyForecast {date, 18 + 4 * std::sin(i / 3.0), code, hour >= 7 && hour <= 19});
    }
    return WeatherSnapshot {21, 19, 24, 15, 14, 1, true, QStringLiteral("Cupertino"), hourly, now};
}

void WeatherController::applyPreview(const WeatherSnapshot &snapshot)
{
    // Must be set before followShowWeather(), which reads it to cancel the timer; otherwise a tick
    // could replace the preview with live data.
    m_fixture = true;
    followShowWeather();
    publish(*this, m_authorizationStatus, int(LocationProvider::authorized),
        &WeatherController::authorizationStatusChanged);
    publish(*this, m_lastError, std::optional<QString>(), &WeatherController::lastErrorChanged);
    publish(*this, m_snapshot, std::optional<WeatherSnapshot>(snapshot), &WeatherController::snapshotChanged);
}

// The counterpart of applyPreview() for a panel without data: it removes the snapshot and shows
// the given status and error. Passing no error clears the last one.
void WeatherController::applyPreviewUnavailable(int status, const std::optional<QString> &error)
{
    m_fixture = true;
    followShowWeather();
    publish(*this, m_snapshot, std::optional<WeatherSnapshot>(), &WeatherController::snapshotChanged);
    publish(*this, m_authorizationStatus, status, &WeatherController::authorizationStatusChanged);
    publish(*this, m_lastError, error, &WeatherController::lastErrorChanged);
}
