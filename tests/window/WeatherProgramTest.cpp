// The real program with only the weather widget on and a manual location, under a private X
// server: opening the notch asks the local forecast service once, with the location's
// coordinates and the fixed items in order, and the card shows the forecast ("21°C", read off
// the screen); choosing Fahrenheit in the weather options of the settings window makes the
// opened notch show "70°F" with no new request.
#include "ProgramDriver.h"
#include "support/FakeHttpServer.h"
#include "support/ScreenText.h"

#include <QUrlQuery>

namespace {

constexpr int kWaitMs = 15000;
// Reading the screen takes a few seconds a time on a busy machine.
constexpr int kReadMs = 60000;

class WeatherProgram : public ProgramDriver
{
protected:
    // Opens the notch with the pointer (from below, so it opens again after the settings).
    bool openNotch()
    {
        program.forgetLog();
        pointTo(QPoint(kScreenWidth / 2, 600));
        pointTo(QPoint(kScreenWidth / 2, 10));
        return program.logged("opened (nook)");
    }

    // The opened notch's top strip, as read off the screen. Empty when nothing was read.
    QString notchText(const QString &picture)
    {
        const QImage strip = screenshot().copy(kScreenWidth / 2 - 360, 0, 720, 200);
        if (strip.isNull())
            return {};
        keep(strip, picture);
        return readLightText(strip, 3, scratch.filePath(QStringLiteral("strip.png")));
    }

    // Whether the opened notch comes to show every one of `words`; the last reading in `seen`.
    bool notchShows(const QStringList &words, const QString &picture, QString *seen)
    {
        return waitUntil(
            [&] {
                *seen = notchText(picture);
                for (const QString &word : words) {
                    if (!seen->contains(word))
                        return false;
                }
                return true;
            },
            kReadMs);
    }
};

TEST_F(WeatherProgram, TheOpenedNotchAsksTheForecastOnceAndFollowsTheUnitsPicker)
{
    FakeHttpServer server;
    server.route("/v1/forecast",
        HttpResponse::json(R"({"timezone":"Europe/Berlin","current":{"temperature_2m":21,"apparent_temperature":19,)"
                           R"("wind_speed_10m":10,"weather_code":1,"is_day":1},)"
                           R"("daily":{"temperature_2m_max":[24],"temperature_2m_min":[15]}})"));
    ASSERT_NO_FATAL_FAILURE(start(R"(,"showWeather":true,"showMusic":false,"showCalendar":false,)"
                                  R"("showMirror":false,"showTodo":false,)"
                                  R"("weatherManualLocation":{"latitude":52.52,"longitude":13.405},)"
                                  R"("weatherManualPlaceName":"Berlin","weatherServiceURL":")"
        + server.baseUrl().toUtf8() + "\""));

    ASSERT_TRUE(openNotch()) << program.log().toStdString();
    QString seen;
    EXPECT_TRUE(
        notchShows({QStringLiteral("21°C"), QStringLiteral("Berlin")}, QStringLiteral("weather-program-card"), &seen))
        << seen.toStdString();
    ASSERT_TRUE(server.waitForRequests(1, kWaitMs)) << program.log().toStdString();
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

    // The Widgets page; the weather widget, the only one on the Desk, selects its options.
    send(QStringLiteral("settings-pane-widgets"));
    ASSERT_TRUE(waitUntil([&] { return !settingsWindow().isEmpty(); }, kWaitMs)) << program.log().toStdString();
    const QString window = settingsWindow();
    std::optional<QPoint> origin;
    ASSERT_TRUE(waitUntil([&] { return (origin = clientOrigin(window)) && origin->x() >= 0; }));
    QList<TreeNode> tree = settingsTree([](const QList<TreeNode> &nodes) { return nth(nodes, "DeskRow").has_value(); });
    const std::optional<QRectF> weatherRow = nth(tree, QStringLiteral("DeskRow"));
    ASSERT_TRUE(weatherRow) << program.log().toStdString();
    ASSERT_TRUE(clickAt(*origin + QPoint(int(weatherRow->left() + 60), int(weatherRow->center().y()))));

    // The units picker, scrolled into view if the page is taller than the window: opened,
    // then "Fahrenheit", the entry under "Celsius".
    std::optional<QRectF> units;
    ASSERT_TRUE(waitUntil(
        [&] {
            tree = settingsTree([](const QList<TreeNode> &nodes) { return nth(nodes, "QComboBox").has_value(); });
            units = nth(tree, QStringLiteral("QComboBox"));
            if (units && units->top() > 40 && units->bottom() < 600)
                return true;
            xdotool({QStringLiteral("mousemove"), QString::number(origin->x() + 600),
                QString::number(origin->y() + 300), QStringLiteral("click"), QStringLiteral("5")});
            return false;
        },
        30000))
        << program.log().toStdString();
    ASSERT_TRUE(clickAt(*origin + units->center().toPoint()));
    ASSERT_TRUE(waitUntil(
        [&] {
            xdotool({QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("key"), QStringLiteral("Down"),
                QStringLiteral("key"), QStringLiteral("Return")});
            return preferences().value(QLatin1String("weatherUseFahrenheit")).toBool();
        },
        kWaitMs));
    keep(screenshot(), QStringLiteral("weather-program-settings"));

    ASSERT_TRUE(openNotch()) << program.log().toStdString();
    EXPECT_TRUE(notchShows({QStringLiteral("70°F")}, QStringLiteral("weather-program-card-fahrenheit"), &seen))
        << seen.toStdString();
    EXPECT_FALSE(seen.contains(QStringLiteral("21°C")));
    EXPECT_EQ(server.requests().size(), 1) << "the units are the card's own: no new forecast";
}

} // namespace
