// The real program under a private X server: clicks on the opened Nook's tab chips move between
// the Desk and the Tray, and a click on the weather dashboard's refresh asks again, and neither
// leaves a focus ring on a chip, the back chevron or the refresh (rings are the keyboard's).
#include "ProgramDriver.h"
#include "support/FakeHttpServer.h"

namespace {

class NookFocusProgram : public ProgramDriver
{
protected:
    // The Desk and Tray chips on the screen, once the opened header shows both.
    bool readChips()
    {
        return waitUntil(
            [&] {
                const QList<Placed> placed = views();
                desk = find(placed, QStringLiteral("TabChip"), 0);
                tray = find(placed, QStringLiteral("TabChip"), 1);
                return desk && tray && desk->width() > 0 && tray->width() > 0;
            },
            RunningProgram::kWaitMs);
    }
    // A view of this class is in the opened panel, within `ms`.
    bool shows(const char *body, int ms = RunningProgram::kWaitMs)
    {
        return waitUntil([&] { return find(views(), QString::fromLatin1(body)).has_value(); }, ms);
    }
    // Clicks at `at` until a view of this class shows (a panel still opening may not take the
    // first click yet).
    // Takes screenshots until two in a row are alike (the Nook has settled); `shot` is the last.
    bool settledScreenshot(QImage &shot)
    {
        QImage previous;
        return waitUntil(
            [&] {
                previous = shot;
                shot = screenshot();
                return shot == previous;
            },
            RunningProgram::kWaitMs);
    }

    bool clickUntilShown(QPoint at, const char *body)
    {
        return waitUntil([&] { return clickAt(at) && shows(body, 2000); }, RunningProgram::kWaitMs);
    }

    std::optional<QRectF> desk, tray;
};

} // namespace

TEST_F(NookFocusProgram, ClicksOnTheTabChipsDrawNoFocusRing)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(pointTo(QPoint(kScreenWidth / 2, 10)));
    ASSERT_TRUE(program.logged("opened (nook)")) << program.log().toStdString();
    ASSERT_TRUE(readChips()) << program.log().toStdString();

    const struct
    {
        const char *name;
        bool toTray;
        const char *body;
    } steps[] = {{"to the Tray", true, "TrayBody"}, {"back to the Desk", false, nullptr}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        const QPoint chip = (step.toTray ? *tray : *desk).center().toPoint();
        if (step.body)
            ASSERT_TRUE(clickUntilShown(chip, step.body)) << program.log().toStdString();
        else
            ASSERT_TRUE(clickAt(chip));
        // Settled, then neither chip outlined.
        QImage shot;
        const bool settled = settledScreenshot(shot);
        keep(shot.copy(QRect(0, 0, kScreenWidth, 200)),
            QStringLiteral("nook-focus-%1").arg(step.toTray ? "tray" : "desk"));
        EXPECT_TRUE(settled);
        EXPECT_FALSE(showsFocusRing(shot, desk->toAlignedRect().adjusted(-2, -2, 2, 2)))
            << "the Desk chip shows a focus ring after a click";
        EXPECT_FALSE(showsFocusRing(shot, tray->toAlignedRect().adjusted(-2, -2, 2, 2)))
            << "the Tray chip shows a focus ring after a click";
    }
}

TEST_F(NookFocusProgram, AClickOnTheWeatherDashboardsRefreshDrawsNoFocusRing)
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
    ASSERT_TRUE(pointTo(QPoint(kScreenWidth / 2, 10)));
    ASSERT_TRUE(program.logged("opened (nook)")) << program.log().toStdString();
    std::optional<QRectF> card;
    ASSERT_TRUE(waitUntil(
        [&] { return (card = find(views(), QStringLiteral("WeatherWidget"))).has_value(); }, RunningProgram::kWaitMs));
    ASSERT_TRUE(clickUntilShown(card->center().toPoint(), "WeatherDashboard")) << program.log().toStdString();

    // The dashboard's round buttons along its top: the back chevron leftmost, refresh rightmost.
    std::optional<QRectF> back, refresh;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<Placed> placed = views();
            const std::optional<QRectF> dashboard = find(placed, QStringLiteral("WeatherDashboard"));
            back.reset();
            refresh.reset();
            for (const Placed &view : placed) {
                if (!dashboard || view.name != QLatin1String("StyledButton") || !dashboard->intersects(view.rect)
                    || view.rect.width() <= 0 || view.rect.width() > 40 || view.rect.top() > dashboard->top() + 40)
                    continue;
                if (!back || view.rect.left() < back->left())
                    back = view.rect;
                if (!refresh || view.rect.left() > refresh->left())
                    refresh = view.rect;
            }
            return back && refresh && back != refresh;
        },
        RunningProgram::kWaitMs))
        << program.log().toStdString();
    ASSERT_TRUE(clickAt(refresh->center().toPoint()));
    QImage shot;
    const bool settled = settledScreenshot(shot);
    keep(shot.copy(QRect(0, 0, kScreenWidth, 300)), QStringLiteral("nook-focus-weather-refresh"));
    EXPECT_TRUE(settled);
    EXPECT_FALSE(showsFocusRing(shot, back->toAlignedRect().adjusted(-2, -2, 2, 2)))
        << "the back chevron shows a focus ring after a click on refresh";
    EXPECT_FALSE(showsFocusRing(shot, refresh->toAlignedRect().adjusted(-2, -2, 2, 2)))
        << "the refresh button shows a focus ring after a click";
}
