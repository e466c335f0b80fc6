// The real program with only the weather widget on and a manual location, under a private X
// server: opening the notch asks the local forecast service once, with the location's
// coordinates and the fixed items in order, and the card shows the forecast (screenshot).
#include "support/FakeHttpServer.h"
#include "support/ProgramHome.h"
#include "support/RenderToPng.h"
#include "support/RunningProgram.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 15000;

TEST(WeatherProgram, TheOpenedNotchAsksTheForecastOnceForTheManualLocation)
{
    XvfbSession xvfb;
    ASSERT_TRUE(xvfb.isRunning());
    ASSERT_TRUE(paintDesktop(xvfb.display(), 0x3366aa));
    FakeHttpServer server;
    server.route("/v1/forecast",
        HttpResponse::json(R"({"timezone":"Europe/Berlin","current":{"temperature_2m":21,"apparent_temperature":19,)"
                           R"("wind_speed_10m":10,"weather_code":1,"is_day":1},)"
                           R"("daily":{"temperature_2m_max":[24],"temperature_2m_min":[15]}})"));

    QTemporaryDir scratch;
    const QByteArray preferences = R"(,"showWeather":true,"showMusic":false,"showCalendar":false,)"
                                   R"("weatherManualLocation":{"latitude":52.52,"longitude":13.405},)"
                                   R"("weatherManualPlaceName":"Berlin","weatherServiceURL":")"
        + server.baseUrl().toUtf8() + "\"";
    QProcessEnvironment base = xvfb.environment();
    base.insert(QStringLiteral("QUILLBEAM_DEBUG"), QStringLiteral("1"));
    const auto environment = programHome(scratch.filePath(QStringLiteral("home")), base, preferences);
    ASSERT_TRUE(environment);
    RunningProgram program;
    ASSERT_TRUE(program.start(QStringLiteral(QB_BIN_DIR "/quillbeam"), {}, *environment));
    ASSERT_TRUE(program.logged("Quillbeam: started\n")) << program.log().toStdString();
    ASSERT_EQ(
        xvfb.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("720"), QStringLiteral("10")}),
        0);
    ASSERT_TRUE(program.logged("opened (nook)")) << program.log().toStdString();

    ASSERT_TRUE(server.waitForRequests(1, kWaitMs)) << program.log().toStdString();
    waitUntil([] { return false; }, 1000);
    ASSERT_EQ(server.requests().size(), 1) << "one forecast for the card's first appearance";
    const HttpRequest request = server.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/v1/forecast");
    const auto items = QUrlQuery(QString::fromLatin1(request.query)).queryItems(QUrl::FullyDecoded);
    const QList<QPair<QString, QString>> expected {{"latitude", "52.52"}, {"longitude", "13.405"},
        {"current", "temperature_2m,apparent_temperature,wind_speed_10m,weather_code,is_day"},
        {"hourly", "temperature_2m,weather_code,is_day"}, {"daily", "temperature_2m_max,temperature_2m_min"},
        {"temperature_unit", "celsius"}, {"wind_speed_unit", "kmh"}, {"timezone", "auto"}, {"forecast_days", "2"}};
    EXPECT_EQ(items, expected);

    const QString path = scratch.filePath(QStringLiteral("screen.png"));
    ASSERT_TRUE(xvfb.screenshot(path));
    ASSERT_TRUE(QDir().mkpath(picturesDir()));
    EXPECT_TRUE(QImage(path).save(picturesDir() + QStringLiteral("/weather-program-card.png")));
}

} // namespace
