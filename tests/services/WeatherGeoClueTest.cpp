// The weather over GeoClue on a private system bus: a granted start gives one fix and one
// forecast and stops the client; a refusal reads as denied; no GeoClue reads as restricted.
#include "WeatherFixture.h"

#include "platform/GeoClueLocationProvider.h"
#include "support/FakeGeoClue.h"
#include "support/PrivateBus.h"
#include "support/Wait.h"

namespace {

class WeatherGeoClue : public WeatherFixture
{
protected:
    // The controller over GeoClue on the test's bus.
    void useGeoClue()
    {
        Platform::shared().install<LocationProvider>(std::make_unique<GeoClueLocationProvider>(bus.connection()));
    }

    PrivateBus bus;
};

// Either order of Start's answer and the first location: a service with a location at hand
// may announce it first, and the two reach the program in no fixed order anyway.
class WeatherGeoClueOrder : public WeatherGeoClue, public ::testing::WithParamInterface<bool>
{
};

TEST_P(WeatherGeoClueOrder, AGrantedStartGivesOneFixOneForecastAndStops)
{
    ASSERT_TRUE(bus.isRunning());
    FakeGeoClue geoclue(bus);
    ASSERT_TRUE(geoclue.isServing());
    {
        QMutexLocker lock(&geoclue.state()->mutex);
        geoclue.state()->latitude = 48.8566;
        geoclue.state()->longitude = 2.3522;
        geoclue.state()->locatesBeforeAnswering = GetParam();
    }
    useGeoClue();
    server.route("/v1/forecast", json(answer()));
    Settings::shared().setShowWeather(true);
    weather().start();
    ASSERT_TRUE(settle([&] { return weather().snapshot().has_value(); }, kFaultWaitMs));
    EXPECT_EQ(weather().authorizationStatus(), 3);
    EXPECT_EQ(geoclue.desktopId(), QStringLiteral("quillbeam"));
    EXPECT_EQ(geoclue.requestedAccuracy(), 4u);
    ASSERT_TRUE(settle([&] { return !geoclue.running(); }));
    drain();
    ASSERT_EQ(server.requests().size(), 1);
    const QUrlQuery query(QString::fromLatin1(server.requests().first().query));
    EXPECT_EQ(query.queryItemValue("latitude"), "48.8566");
    EXPECT_EQ(query.queryItemValue("longitude"), "2.3522");
    EXPECT_GE(geoclue.stops(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, WeatherGeoClueOrder, ::testing::Values(false, true), [](const ::testing::TestParamInfo<bool> &info) {
        return info.param ? std::string("LocationFirst") : std::string("AnswerFirst");
    });

TEST_F(WeatherGeoClue, ARefusedStartReadsAsDenied)
{
    FakeGeoClue geoclue(bus);
    ASSERT_TRUE(geoclue.isServing());
    {
        QMutexLocker lock(&geoclue.state()->mutex);
        geoclue.state()->denyStart = true;
    }
    useGeoClue();
    Settings::shared().setShowWeather(true);
    weather().start();
    ASSERT_TRUE(settle([&] { return weather().authorizationStatus() == LocationProvider::denied; }));
    EXPECT_EQ(weather().snapshot(), std::nullopt);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(WeatherGeoClue, NoAccuracyAvailableReadsAsDenied)
{
    FakeGeoClue geoclue(bus);
    {
        QMutexLocker lock(&geoclue.state()->mutex);
        geoclue.state()->availableAccuracy = 0;
    }
    useGeoClue();
    Settings::shared().setShowWeather(true);
    weather();
    ASSERT_TRUE(settle([&] { return weather().authorizationStatus() == LocationProvider::denied; }));
    EXPECT_EQ(geoclue.starts(), 0);
}

TEST_F(WeatherGeoClue, WithoutGeoClueTheLocationIsRestrictedAndNothingIsAsked)
{
    useGeoClue();
    Settings::shared().setShowWeather(true);
    weather().start();
    drain();
    EXPECT_EQ(weather().authorizationStatus(), LocationProvider::restricted);
    weather().refresh();
    drain();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(WeatherGeoClue, NoFixWithinThirtySecondsIsAFailure)
{
    FakeGeoClue geoclue(bus);
    {
        QMutexLocker lock(&geoclue.state()->mutex);
        geoclue.state()->silent = true;
    }
    useGeoClue();
    Settings::shared().setShowWeather(true);
    weather().start();
    // Granted: the status is published and a fix asked for in the same turn.
    ASSERT_TRUE(settle([&] { return weather().authorizationStatus() == LocationProvider::authorized; }));
    EXPECT_TRUE(geoclue.running());
    scheduler->advance(GeoClueLocationProvider::kFixTimeoutMs - 1);
    EXPECT_EQ(weather().lastError(), std::nullopt);
    scheduler->advance(1);
    EXPECT_EQ(weather().lastError(), WeatherController::kLocationError);
    ASSERT_TRUE(settle([&] { return !geoclue.running(); }));
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
