// The weather controller: the forecast request and its reading, failures, the location
// states, the manual location, the timer and the render hooks.
#include "WeatherFixture.h"
#include "support/Wait.h"

#include <cmath>

namespace {

using Weather = WeatherFixture;

TEST_F(Weather, TheRequestHasNineItemsInOrder)
{
    authorize();
    server.route("/v1/forecast", json(answer()));
    ASSERT_TRUE(fetchAt({52.52, 13.405}));
    ASSERT_EQ(server.requests().size(), 1);
    const HttpRequest request = server.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/v1/forecast");
    // Full decoding turns escaped commas back into plain ones. The result is a list of pairs, so
    // the comparison also catches a changed order, a repeated item or an extra one.
    const QList<QPair<QString, QString>> items
        = QUrlQuery(QString::fromLatin1(request.query)).queryItems(QUrl::FullyDecoded);
    const QList<QPair<QString, QString>> expected {{"latitude", "52.52"}, {"longitude", "13.405"},
        {"current", "temperature_2m,apparent_temperature,wind_speed_10m,weather_code,is_day"},
        {"hourly", "temperature_2m,weather_code,is_day"}, {"daily", "temperature_2m_max,temperature_2m_min"},
        {"temperature_unit", "celsius"}, {"wind_speed_unit", "kmh"}, {"timezone", "auto"}, {"forecast_days", "2"}};
    EXPECT_EQ(items, expected);
}

TEST_F(Weather, ASuccessfulFetchPublishesTheWholeSnapshot)
{
    authorize();
    geocoder->placemarks = {Placemark {std::nullopt, QStringLiteral("Mitte")}};
    server.route("/v1/forecast", json(answer()));
    ASSERT_TRUE(fetchAt());
    const std::optional<WeatherSnapshot> s = weather().snapshot();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->temperature, 21);
    EXPECT_EQ(s->feelsLike, 19.5);
    EXPECT_EQ(s->highToday, 24);
    EXPECT_EQ(s->lowToday, 15);
    EXPECT_EQ(s->windSpeedKmh, 12);
    EXPECT_EQ(s->weatherCode, 2);
    EXPECT_TRUE(s->isDay);
    // A placemark without a locality gives its name.
    EXPECT_EQ(s->placeName, QStringLiteral("Mitte"));
    EXPECT_EQ(s->hourly.size(), 2);
    // Exact equality works because the time comes from the fixture's clock, not from the system's.
    EXPECT_EQ(s->fetchedAt, wallClock->now());
    EXPECT_EQ(weather().lastError(), std::nullopt);
    // One fetch asks for the place name once, with the coordinates of the fix.
    ASSERT_EQ(geocoder->asked.size(), 1);
    EXPECT_EQ(geocoder->asked.first(), (GeoCoordinate {52.52, 13.405}));
}

TEST_F(Weather, PlaceNamesComeFromTheFirstPlacemark)
{
    struct Case
    {
        const char *name;
        QList<Placemark> placemarks;
        std::optional<QString> expected;
    };
    // The cases share one controller, so the last one also shows that an empty answer clears the
    // "Mitte" left by the case before. Having no name is not an error.
    const Case cases[] = {
        {"locality first", {Placemark {"Berlin", "Mitte"}, Placemark {"Potsdam", std::nullopt}}, "Berlin"},
        {"name without locality", {Placemark {std::nullopt, "Mitte"}}, "Mitte"},
        {"no placemark", {}, std::nullopt},
    };
    authorize();
    server.route("/v1/forecast", json(answer()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        geocoder->placemarks = c.placemarks;
        ASSERT_TRUE(fetchAt());
        EXPECT_EQ(weather().snapshot()->placeName, c.expected);
        EXPECT_EQ(weather().lastError(), std::nullopt);
    }
}

TEST_F(Weather, AFailedForecastKeepsTheSnapshot)
{
    struct Case
    {
        const char *name;
        HttpResponse response;
        QString expected;
    };
    const QString refused = QStringLiteral("The forecast service refused the request.");
    const QString busy = QStringLiteral("The forecast service is busy; trying again later.");
    const QString unreadable = QStringLiteral("The forecast service's answer could not be read.");
    // Statuses 429 and 503 count as busy, 500 and 404 as a refusal. A reply that is not HTTP gives
    // the general forecast error, while one that arrives but is not JSON, or has no current
    // temperature, is unreadable.
    const Case cases[] = {
        {"status 500", HttpResponse::withStatus(500, "{}"), refused},
        {"status 404", HttpResponse::withStatus(404, "{}"), refused},
        {"status 429", HttpResponse::withStatus(429), busy},
        {"status 503", HttpResponse::withStatus(503), busy},
        {"no answer", HttpResponse::junk(), WeatherController::kForecastError},
        {"not JSON", HttpResponse::json("<html>"), unreadable},
        {"no current temperature", json(QJsonObject {{"current", QJsonObject {{"apparent_temperature", 3}}}}),
            unreadable},
        // Stopped at its cap: the service answered, too much.
        {"100 MB", HttpResponse::huge(100 * 1000 * 1000, false),
            QStringLiteral("The forecast service's answer was too large.")},
    };
    authorize();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins with a good fetch, which clears the error of the case before and stores
        // 11 degrees, the value that must survive the failure.
        server.route("/v1/forecast", json(answer(11)));
        ASSERT_TRUE(fetchAt());
        ASSERT_EQ(weather().lastError(), std::nullopt);
        server.route("/v1/forecast", c.response);
        // fetchAt() is true here although the forecast fails: it tells that the fetch ended, not
        // that it succeeded.
        ASSERT_TRUE(fetchAt());
        EXPECT_EQ(weather().lastError(), c.expected);
        ASSERT_TRUE(weather().snapshot());
        EXPECT_EQ(weather().snapshot()->temperature, 11);
        EXPECT_FALSE(weather().isRefreshing());
    }
}

TEST_F(Weather, AFailedFixKeepsTheSnapshotUntilTheNextFetch)
{
    authorize();
    server.route("/v1/forecast", json(answer()));
    ASSERT_TRUE(fetchAt());
    // Only the location fails here, with no forecast request behind it. The error stands beside
    // the old snapshot until a successful fetch clears it.
    location->fail();
    EXPECT_EQ(weather().lastError(), WeatherController::kLocationError);
    EXPECT_TRUE(weather().snapshot());
    ASSERT_TRUE(fetchAt());
    EXPECT_EQ(weather().lastError(), std::nullopt);
}

TEST_F(Weather, AFixDuringAFetchStartsNothing)
{
    authorize();
    HttpResponse slow = json(answer());
    // The delay holds the first request open, so the second fix surely arrives while the
    // controller is still refreshing.
    slow.delayMs = 300;
    server.route("/v1/forecast", slow);
    location->deliver({1, 2});
    ASSERT_TRUE(weather().isRefreshing());
    location->deliver({3, 4});
    ASSERT_TRUE(settle([] { return !weather().isRefreshing(); }, kFaultWaitMs));
    drain();
    // Counted only after the fetch has ended, so that a second request started by the later fix
    // would have shown up.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(geocoder->asked.size(), 1);
}

TEST_F(Weather, StartActsByStatus)
{
    // `status` is what the location provider says when start() is called, and `publishedStatus`
    // what the controller shows afterwards. With the widget off the two differ: the provider says
    // 3 and the controller stays at 0.
    struct Case
    {
        const char *name;
        bool widgetOn;
        int status;
        bool hasSnapshot;
        int authorizationRequests;
        int locationRequests;
        int publishedStatus;
    };
    // The numbers are the provider's states: 0 not determined, 1 restricted, 2 denied, 3
    // authorized, 4 when in use. Only 0 leads to a permission request and only 3 without a
    // forecast to a fix; 4 is published but asks for nothing.
    const Case cases[] = {
        {"widget off changes nothing", false, 3, false, 0, 0, 0},
        {"not determined asks for permission", true, 0, false, 1, 0, 0},
        {"authorized without a forecast asks for a fix", true, 3, false, 0, 1, 3},
        {"authorized with a forecast asks for nothing", true, 3, true, 0, 0, 3},
        {"restricted", true, 1, false, 0, 0, 1},
        {"denied", true, 2, false, 0, 0, 2},
        {"when in use", true, 4, false, 0, 0, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new controller for each case, built while the status is still undetermined, so neither
        // a snapshot nor a status from the case before reaches this one.
        WeatherController::resetSharedForTesting();
        location->currentStatus = LocationProvider::notDetermined;
        Settings::shared().setShowWeather(c.widgetOn);
        weather();
        drain();
        if (c.hasSnapshot) {
            server.route("/v1/forecast", json(answer()));
            // The fetch that provides the snapshot runs as authorized; the status under test is
            // put in place afterwards.
            location->currentStatus = 3;
            ASSERT_TRUE(fetchAt());
        }
        location->currentStatus = c.status;
        // The counters are cleared last, because the preparation above may have made requests of
        // its own. What remains is the work of start() alone.
        location->authorizationRequests = 0;
        location->locationRequests = 0;
        weather().start();
        EXPECT_EQ(location->authorizationRequests, c.authorizationRequests);
        EXPECT_EQ(location->locationRequests, c.locationRequests);
        EXPECT_EQ(weather().authorizationStatus(), c.publishedStatus);
    }
}

TEST_F(Weather, AStatusChangeToAuthorizedAsksForAFix)
{
    Settings::shared().setShowWeather(true);
    weather();
    drain();
    EXPECT_EQ(location->locationRequests, 0);
    // setStatus reaches the controller without a call to start(), unlike writing currentStatus,
    // which the controller sees only when it next looks.
    location->setStatus(LocationProvider::authorized);
    EXPECT_EQ(weather().authorizationStatus(), 3);
    EXPECT_EQ(location->locationRequests, 1);
    // Losing permission is published but asks for no fix, so the count stays at 1.
    location->setStatus(LocationProvider::denied);
    EXPECT_EQ(weather().authorizationStatus(), 2);
    EXPECT_EQ(location->locationRequests, 1);
}

TEST_F(Weather, TheManualLocationIsEveryFixAndNamesItsPlace)
{
    Settings::shared().setShowWeather(true);
    // Stored before the controller is first used. There is no authorize() in this test: the status
    // of 3 below comes from the manual location alone.
    Settings::shared().setWeatherManualLocation({{"latitude", -33.87}, {"longitude", 151.21}});
    Settings::shared().setWeatherManualPlaceName(QStringLiteral("Sydney"));
    server.route("/v1/forecast", json(answer()));
    weather();
    // No fix is delivered here; the controller has to fetch by itself from the stored coordinates.
    ASSERT_TRUE(settle([&] { return weather().snapshot().has_value(); }, kFaultWaitMs));
    EXPECT_EQ(weather().authorizationStatus(), 3);
    EXPECT_EQ(weather().snapshot()->placeName, QStringLiteral("Sydney"));
    EXPECT_EQ(location->locationRequests, 0);
    EXPECT_EQ(location->authorizationRequests, 0);
    // The stored place name is used, so there is nothing to look up.
    EXPECT_TRUE(geocoder->asked.isEmpty());
    const QUrlQuery query(QString::fromLatin1(server.requests().first().query));
    EXPECT_EQ(query.queryItemValue("latitude"), "-33.87");
    EXPECT_EQ(query.queryItemValue("longitude"), "151.21");
}

TEST_F(Weather, AManualLocationOutOfRangeOrHalfGivenIsNone)
{
    // In turn: empty, longitude missing, latitude above 90, longitude below -180. One bad or
    // absent value discards the whole location, with no fallback for the other half.
    const SettingsValue::DoubleMap cases[] = {
        {},
        {{"latitude", 10}},
        {{"latitude", 91}, {"longitude", 0}},
        {{"latitude", 0}, {"longitude", -180.5}},
    };
    for (const auto &map : cases) {
        Settings::shared().setWeatherManualLocation(map);
        EXPECT_EQ(WeatherController::manualLocation(), std::nullopt);
    }
    // The limits themselves are valid: -90 and 180 are accepted.
    Settings::shared().setWeatherManualLocation({{"latitude", -90}, {"longitude", 180}});
    EXPECT_EQ(WeatherController::manualLocation(), (GeoCoordinate {-90, 180}));
}

TEST_F(Weather, TheTimerRefreshesOnlyWhileTheWidgetIsOn)
{
    authorize();
    // Turning the widget on may already have asked for a fix, so the test counts from here and not
    // from zero.
    const int before = location->locationRequests;
    scheduler->advance(WeatherController::kRefreshIntervalMs);
    EXPECT_EQ(location->locationRequests, before + 1);
    Settings::shared().setShowWeather(false);
    // Switching the widget off cancels the timer at once, rather than letting it fire and do
    // nothing. Moving three intervals ahead then confirms that no request follows.
    EXPECT_FALSE(scheduler->hasPending());
    scheduler->advance(3 * WeatherController::kRefreshIntervalMs);
    EXPECT_EQ(location->locationRequests, before + 1);
}

TEST_F(Weather, PreviewsSetTheStateAndStopFetching)
{
    authorize();
    weather().applyPreviewUnavailable(2, std::nullopt);
    EXPECT_EQ(weather().snapshot(), std::nullopt);
    EXPECT_EQ(weather().authorizationStatus(), 2);
    EXPECT_EQ(weather().lastError(), std::nullopt);
    const int requests = location->locationRequests;
    // With the provider authorized, start() and refresh() would have every reason to ask for a
    // fix. An unchanged count and a status still at 2 show that the preview holds them back.
    location->currentStatus = LocationProvider::authorized;
    weather().start();
    weather().refresh();
    EXPECT_EQ(location->locationRequests, requests);
    EXPECT_EQ(weather().authorizationStatus(), 2);

    const WeatherSnapshot fixture = WeatherController::fixtureSnapshot();
    // A second preview replaces the first completely: the snapshot appears and the status goes
    // from 2 to 3.
    weather().applyPreview(fixture);
    EXPECT_EQ(weather().snapshot(), fixture);
    EXPECT_EQ(weather().authorizationStatus(), 3);
}

TEST_F(Weather, TheFixtureSnapshot)
{
    const WeatherSnapshot s = WeatherController::fixtureSnapshot();
    EXPECT_EQ(s.temperature, 21);
    EXPECT_EQ(s.placeName, QStringLiteral("Cupertino"));
    // This stops the test on a wrong size, because first() and last() below must not be called on
    // an empty list.
    ASSERT_EQ(s.hourly.size(), 12);
    // 14:20 rounds on to 15:00.
    EXPECT_EQ(s.hourly.first().date, QDateTime(QDate(2024, 3, 10), QTime(16, 0), Qt::UTC));
    EXPECT_NEAR(s.hourly.first().temperature, 19.31, 0.01);
    EXPECT_NEAR(s.hourly.last().temperature, 14.97, 0.01);
    QList<qint64> codes;
    for (const HourlyForecast &h : s.hourly)
        codes << h.weatherCode;
    // One code per hour in list order, so a shifted or reordered series fails even if its first
    // and last temperatures fit.
    EXPECT_EQ(codes, (QList<qint64> {0, 0, 2, 61, 0, 2, 0, 61, 2, 0, 0, 61}));
}

} // namespace
