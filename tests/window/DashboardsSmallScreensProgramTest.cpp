// The dashboards on the smallest screens people use and on a large one, in the real program under
// a private X server, fed from local stand-ins for the media player and the web services: each
// dashboard, opened from its card in the Nook with the pointer, reads whole to the program's own
// layout check (no text cut or over another) with its key figure shown, and its picture is kept.
#include "ProgramDriver.h"
#include "support/FakeHttpServer.h"
#include "support/FakeMprisPlayer.h"
#include "support/SportsFixtures.h"
#include "support/StocksFixtures.h"

#include <QJsonArray>
#include <QPainter>
#include <QTimeZone>

namespace {

struct DashboardScreen
{
    QSize size;
    const char *scale; // QT_SCALE_FACTOR
};

void PrintTo(const DashboardScreen &screen, std::ostream *out)
{
    *out << screen.size.width() << 'x' << screen.size.height() << " at " << screen.scale;
}

class DashboardsOnAScreen : public ProgramDriver, public ::testing::WithParamInterface<DashboardScreen>
{
protected:
    DashboardsOnAScreen()
        : ProgramDriver(GetParam().size)
    {
    }

    qreal scale() const { return QString::fromLatin1(GetParam().scale).toDouble(); }
    // Where the point `at` of the program's views is on the screen.
    QPoint onScreen(QPointF at) const { return (at * scale()).toPoint(); }
    QString screenName() const
    {
        return QStringLiteral("%1x%2-%3")
            .arg(GetParam().size.width())
            .arg(GetParam().size.height())
            .arg(QString::fromLatin1(GetParam().scale));
    }

    FakeHttpServer server;
};

// Now and the next day, hour by hour, in Berlin.
QByteArray forecast()
{
    const QTimeZone berlin("Europe/Berlin");
    const QDateTime now = QDateTime::currentDateTime().toTimeZone(berlin);
    QJsonArray times, temperatures, codes, days;
    for (int hour = 1; hour <= 24; ++hour) {
        const QDateTime at = now.addSecs(3600 * hour);
        times << at.toString(QStringLiteral("yyyy-MM-dd'T'HH:00"));
        temperatures << 14 + hour % 9;
        codes << (hour % 3 == 0 ? 61 : 1);
        days << (at.time().hour() >= 7 && at.time().hour() < 19 ? 1 : 0);
    }
    const QJsonObject answer {{"timezone", "Europe/Berlin"},
        {"current",
            QJsonObject {{"temperature_2m", 22}, {"apparent_temperature", 21}, {"wind_speed_10m", 10},
                {"weather_code", 1}, {"is_day", 1}}},
        {"hourly",
            QJsonObject {{"time", times}, {"temperature_2m", temperatures}, {"weather_code", codes}, {"is_day", days}}},
        {"daily", QJsonObject {{"temperature_2m_max", QJsonArray {25}}, {"temperature_2m_min", QJsonArray {14}}}}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

// A dashboard: the card that opens it, where in the card a click does, and a figure it shows.
struct Dashboard
{
    const char *name; // as the layout report names it
    const char *view; // its class
    const char *card;
    bool atCentre; // else 20 points in from the card's top left corner
    QString figure;
};

const Dashboard kDashboards[] = {
    // The title scrolls (a picture that moves), so the artist is the figure read.
    {"music-dashboard", "MusicDashboard", "MusicWidget", false, QStringLiteral("Orchestre de Chambre de Lausanne")},
    {"sports-dashboard", "SportsDashboard", "SportsWidget", true, QStringLiteral("108")},
    {"stocks-dashboard", "StocksDashboard", "StocksWidget", false, QStringLiteral("BRK-A")},
    {"weather-dashboard", "WeatherDashboard", "WeatherWidget", false, QStringLiteral("22°")},
};

} // namespace

TEST_P(DashboardsOnAScreen, EveryDashboardReadsWholeWithItsKeyFigure)
{
    FakeMprisPlayer player(bus.address(), QStringLiteral("org.mpris.MediaPlayer2.fake"));
    ASSERT_TRUE(player.start());
    // Paused, so nothing on the dashboard moves while its picture is taken.
    ASSERT_TRUE(player.apply(FakeMprisPlayer::longTrack(QStringLiteral("Paused"))));
    server.route("/v1/forecast", HttpResponse::json(forecast()));
    server.route("/apis/site/v2/sports/basketball/nba/scoreboard", HttpResponse::json(liveGameScoreboard()));
    // A price of four figures and more, and one of three.
    server.route("/v8/finance/chart/BRK-A", HttpResponse::json(afterHoursChart("BRK-A", 622532.0, 622610.5)));
    server.route("/v8/finance/chart/AAPL", HttpResponse::json(afterHoursChart("AAPL", 189.5, 190.12)));
    const QByteArray url = server.baseUrl().toUtf8();
    QProcessEnvironment scaled;
    scaled.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(GetParam().scale));
    ASSERT_NO_FATAL_FAILURE(
        start(R"(,"showMusic":true,"showCalendar":false,"showShortcuts":false,"showMirror":false,)"
              R"("showTodo":false,"showNotes":false,"showTimer":false,"showSports":true,"showStocks":true,)"
              R"("showWeather":true,"weatherManualLocation":{"latitude":52.52,"longitude":13.405},)"
              R"("weatherManualPlaceName":"Berlin-Charlottenburg-Wilmersdorf","weatherServiceURL":")"
                + url + R"(","sportsLeagues":["nba"],"sportsServiceURL":")" + url
                + R"(","stockSymbols":["BRK-A","AAPL"],"stocksServiceURL":")" + url + "\"",
            scaled));
    const QPoint onNotch(GetParam().size.width() / 2, 10);

    for (const Dashboard &dashboard : kDashboards) {
        SCOPED_TRACE(dashboard.name);
        const QString name = QString::fromLatin1(dashboard.name);
        // The Nook opened by the pointer, its card in place with what it shows come in.
        program.forgetLog();
        ASSERT_TRUE(pointTo(onNotch));
        ASSERT_TRUE(program.logged("opened (nook)")) << program.log().toStdString();
        const QString section = name.chopped(int(qstrlen("-dashboard")));
        std::optional<QRectF> card;
        ASSERT_TRUE(waitUntil(
            [&] {
                card = find(views(), QString::fromLatin1(dashboard.card));
                return card && card->width() > 0
                    && layoutReport().texts.value(section).contains(dashboard.figure.left(3));
            },
            RunningProgram::kWaitMs))
            << program.log().toStdString();

        // A click on the card opens its dashboard (clicked again only once the last click has
        // surely come to nothing: two would be a double click), whole once its figures are in.
        const QPoint click = onScreen(dashboard.atCentre ? card->center() : card->topLeft() + QPointF(20, 20));
        ASSERT_TRUE(waitUntil(
            [&] {
                clickAt(click);
                return waitUntil([&] { return layoutReport().texts.contains(name); }, 3000);
            },
            RunningProgram::kWaitMs))
            << program.log().toStdString();
        LayoutReport shown;
        const bool whole = waitUntil(
            [&] {
                shown = layoutReport();
                return shown.texts.value(name).contains(dashboard.figure) && shown.faults.isEmpty();
            },
            RunningProgram::kWaitMs);
        // The picture once the Nook's page has faded out (and is gone) and two shots on either
        // side of a round trip to the program agree but for the scrolling title, which never
        // stands still.
        QList<Placed> placed;
        EXPECT_TRUE(waitUntil(
            [&] {
                placed = views();
                return !placed.isEmpty() && !find(placed, QStringLiteral("NookBody"));
            },
            RunningProgram::kWaitMs));
        // On the screen whole, with room below it for the pointer to leave by.
        const std::optional<QRectF> view = find(placed, QString::fromLatin1(dashboard.view));
        ASSERT_TRUE(view);
        EXPECT_LT(view->bottom() * scale(), GetParam().size.height() - 20) << "the dashboard runs off the screen";
        QList<QRect> moving;
        for (const Placed &view : std::as_const(placed)) {
            if (view.name == QLatin1String("Marquee"))
                moving << QRectF(view.rect.topLeft() * scale(), view.rect.size() * scale()).toAlignedRect();
        }
        const QRect top(
            QPoint(0, 0), QSize(GetParam().size.width(), qMin(GetParam().size.height(), int(420 * scale()))));
        const auto still = [&](const QImage &image) {
            QImage masked = image.copy(top);
            QPainter painter(&masked);
            for (const QRect &rect : std::as_const(moving))
                painter.fillRect(rect, Qt::black);
            return masked;
        };
        QImage shot = screenshot(), before;
        EXPECT_TRUE(waitUntil(
            [&] {
                before = shot;
                layoutReport();
                shot = screenshot();
                return !shot.isNull() && still(shot) == still(before);
            },
            RunningProgram::kWaitMs));
        shot = shot.copy(top);
        keep(shot, QStringLiteral("dashboard-%1-%2").arg(screenName(), name));
        EXPECT_TRUE(whole) << shown.whole.toStdString();

        // The pointer leaves and the Nook closes, which ends the dashboard: the next opening
        // shows the Nook again.
        program.forgetLog();
        ASSERT_TRUE(pointTo(QPoint(GetParam().size.width() / 2, GetParam().size.height() - 20)));
        ASSERT_TRUE(program.logged("closed")) << program.log().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, DashboardsOnAScreen,
    ::testing::Values(DashboardScreen {QSize(1024, 600), "1"}, DashboardScreen {QSize(1280, 720), "1"},
        DashboardScreen {QSize(1280, 720), "2"}, DashboardScreen {QSize(1024, 600), "1.5"},
        DashboardScreen {QSize(1024, 600), "2"}, DashboardScreen {QSize(1920, 1080), "1"}),
    [](const ::testing::TestParamInfo<DashboardScreen> &info) {
        return QStringLiteral("At%1x%2Times%3")
            .arg(info.param.size.width())
            .arg(info.param.size.height())
            .arg(QString::fromLatin1(info.param.scale).replace(QLatin1Char('.'), QLatin1Char('_')))
            .toStdString();
    });
