// The real program under a private X server in the locales whose digits or calendar differ
// from the forecast service's (Arabic-Indic digits, the Buddhist era): the dashboard opened
// from the weather card shows the coming hours, and its strip of hours is turned sideways
// with the mouse wheel until its last column is in view.
#include "ProgramDriver.h"
#include "support/FakeHttpServer.h"

namespace {

constexpr int kServedHours = 24;
// Far more wheel turns than the strip's overflow takes.
constexpr int kMaxWheelTurns = 200;
// A click lost on a loaded machine is given again, a few times.
constexpr int kMaxCardClicks = 4;

class WeatherLocalesProgram : public ProgramDriver, public ::testing::WithParamInterface<const char *>
{
};

// The service's hours from the next whole hour on, in its own fixed form and zone.
QByteArray forecast()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime first(now.date(), QTime(now.time().hour(), 0), Qt::UTC);
    QStringList times, temperatures, codes;
    for (int i = 1; i <= kServedHours; ++i) {
        times << QLatin1Char('"') + first.addSecs(3600 * i).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm"))
                + QLatin1Char('"');
        temperatures << QString::number(10 + i % 7);
        codes << QStringLiteral("2");
    }
    return (QStringLiteral(R"({"timezone":"UTC","current":{"temperature_2m":21,"weather_code":1,"is_day":1},)")
        + QStringLiteral(R"("hourly":{"time":[%1],"temperature_2m":[%2],"weather_code":[%3]}})")
              .arg(times.join(u','), temperatures.join(u','), codes.join(u',')))
        .toUtf8();
}

} // namespace

TEST_P(WeatherLocalesProgram, TheDashboardShowsTheHoursAndItsStripScrollsToTheLast)
{
    FakeHttpServer server;
    server.route("/v1/forecast", HttpResponse::json(forecast()));
    const QString locale = QString::fromLatin1(GetParam());
    QProcessEnvironment language;
    language.insert(QStringLiteral("LANG"), locale);
    language.insert(QStringLiteral("LC_ALL"), locale);
    ASSERT_NO_FATAL_FAILURE(start(R"(,"showWeather":true,"showMusic":false,"showCalendar":false,)"
                                  R"("showMirror":false,"showTodo":false,)"
                                  R"("weatherManualLocation":{"latitude":52.52,"longitude":13.405},)"
                                  R"("weatherManualPlaceName":"Berlin","weatherServiceURL":")"
            + server.baseUrl().toUtf8() + "\"",
        language));

    program.forgetLog();
    ASSERT_TRUE(pointTo(QPoint(kScreenWidth / 2, 10)));
    ASSERT_TRUE(program.logged("opened (nook)")) << program.log().toStdString();
    ASSERT_TRUE(server.waitForRequests(1, RunningProgram::kWaitMs));
    // The card, the only section, opens the dashboard. It is clicked where it has come to rest
    // (the Nook springs open, slowly on a loaded machine), and again should the click be lost:
    // each read of the tree is a round trip through the program's event loop, which has taken
    // a click sent before it: three reads with the card still there and at rest mean it was lost.
    std::optional<QRectF> card, strip, view;
    int clicks = 0;
    int readsAtRest = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<Placed> placed = views();
            strip = find(placed, QStringLiteral("HourlyStrip"));
            view = find(placed, QStringLiteral("RenderableScrollView"));
            if (strip && view && strip->width() > 0)
                return true;
            const std::optional<QRectF> now = find(placed, QStringLiteral("WeatherWidget"));
            readsAtRest = now && card && *now == *card ? readsAtRest + 1 : 0;
            if (readsAtRest >= 3 && clicks < kMaxCardClicks) {
                clickAt(now->center().toPoint());
                ++clicks;
                readsAtRest = 0;
            }
            card = now;
            return false;
        },
        2 * RunningProgram::kWaitMs))
        << "no hours shown under " << locale.toStdString() << " after " << clicks << " click(s)\n"
        << program.log().toStdString();
    ASSERT_GT(strip->width(), view->width()) << "more hours than the card's width holds";

    // Wheel turns, one at a time, until the strip's last column reaches the view's right edge:
    // counted in turns, which a loaded machine does not shorten as it does a time limit.
    ASSERT_TRUE(pointTo(view->center().toPoint()));
    const auto atEnd = [&] {
        strip = find(views(), QStringLiteral("HourlyStrip"));
        return strip && std::abs(strip->right() - view->right()) <= 1;
    };
    bool reached = false;
    for (int turn = 0; turn < kMaxWheelTurns && !reached; ++turn) {
        xdotool({QStringLiteral("click"), QStringLiteral("5")});
        reached = atEnd();
    }
    EXPECT_TRUE(reached) << (strip ? strip->x() : -1) << " " << (strip ? strip->width() : -1) << " / " << view->right();
    EXPECT_LT(strip->left(), view->left());
    keep(screenshot(), QStringLiteral("weather-dashboard-") + locale.section(u'.', 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Locales, WeatherLocalesProgram, ::testing::Values("ar_EG.UTF-8", "th_TH.UTF-8"),
    [](const ::testing::TestParamInfo<const char *> &info) {
        return QString::fromLatin1(info.param).section(u'_', 0, 0).toStdString();
    });
