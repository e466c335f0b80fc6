// The real program under a private X server with every section of the Nook on at once, the
// cards at their narrowest: the shortcuts tab's button stays inside its tab with its text
// whole; and, fed from local stand-ins for the media player, BlueZ and the web services with
// texts of real lengths, every section at every screen width keeps its texts whole or ended
// with "…", none over another or under a control, and no control over the art.
#include "ProgramDriver.h"
#include "support/BluezMock.h"
#include "support/FakeHttpServer.h"
#include "support/FakeMprisPlayer.h"
#include "support/SportsFixtures.h"
#include "support/StocksFixtures.h"

namespace {

const QByteArray kEverySection = R"(,"showMusic":true,"showCalendar":true,"showShortcuts":true,"showMirror":true,)"
                                 R"("showTodo":true,"showNotes":true,"showTimer":true,"showAI":true,)"
                                 R"("showMeeting":true,"showSports":true,"showStocks":true,"showClipboard":true,)"
                                 R"("showWeather":true,"showBluetooth":true)";

class FullNookProgram : public ProgramDriver
{
};

// The screen's width is the parameter.
class FullNookLayoutProgram : public ProgramDriver, public ::testing::WithParamInterface<int>
{
protected:
    FullNookLayoutProgram()
        : ProgramDriver(QSize(GetParam(), 900))
    {
    }

    // The "layout" report as the program gives it now: its faults and each section's texts.
    struct Report
    {
        QStringList faults;
        QHash<QString, QString> texts; // section → its painted texts joined by " | "
        QString whole;
    };
    Report report()
    {
        Report read;
        program.forgetLog();
        send(QStringLiteral("layout"));
        if (!program.logged("end of layout\n"))
            return read;
        const QString log = QString::fromUtf8(program.log());
        const qsizetype to = log.lastIndexOf(QLatin1String("\nend of layout"));
        const qsizetype from = log.lastIndexOf(QLatin1String("layout\n"), to);
        if (from < 0 || to < from)
            return read;
        read.whole = log.mid(from, to - from);
        if (!read.whole.startsWith(QLatin1String("layout\nfaults: "))) {
            read.faults << read.whole; // no Nook to read
            return read;
        }
        const QStringList lines = read.whole.split(QLatin1Char('\n')).mid(2);
        for (const QString &line : lines) {
            if (line.startsWith(QLatin1String("texts "))) {
                const qsizetype colon = line.indexOf(QLatin1String(": "));
                read.texts.insert(line.mid(6, colon - 6), line.mid(colon + 2));
            } else {
                read.faults << line;
            }
        }
        return read;
    }

    PrivateBus systemBus;
    BluezMock bluez {systemBus};
    FakeHttpServer server;
};

} // namespace

TEST_F(FullNookProgram, TheShortcutsButtonStaysWholeInsideItsNarrowTab)
{
    ASSERT_NO_FATAL_FAILURE(start(kEverySection));
    program.forgetLog();
    ASSERT_TRUE(pointTo(QPoint(kScreenWidth / 2, 10)));
    ASSERT_TRUE(program.logged("opened (nook)")) << program.log().toStdString();

    // The tab and, first among what it holds, its button.
    std::optional<QRectF> tab, button;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<Placed> placed = views();
            tab.reset();
            button.reset();
            for (const Placed &view : placed) {
                if (view.name == QLatin1String("ShortcutsWidget"))
                    tab = view.rect;
                else if (tab && view.name == QLatin1String("StyledButton") && tab->contains(view.rect.center())) {
                    button = view.rect;
                    break;
                }
            }
            return tab && button && tab->width() > 0;
        },
        RunningProgram::kWaitMs))
        << program.log().toStdString();
    EXPECT_GE(button->left(), tab->left() - 0.5) << "the button's left end is cut";
    EXPECT_LE(button->right(), tab->right() + 0.5) << "the button's right end is cut";
    // On the screen, once the opened Nook has settled: the button's white text is drawn and
    // keeps clear of the button's ends, where cut text would run into them.
    QImage shot;
    int text = 0, atTheEnds = 0;
    auto countText = [&] {
        text = atTheEnds = 0;
        const QRect pixels = button->toAlignedRect().intersected(shot.rect());
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                if (qGray(shot.pixel(x, y)) < 200)
                    continue;
                ++text;
                atTheEnds += x <= pixels.left() + 2 || x >= pixels.right() - 2 ? 1 : 0;
            }
        }
        return text > 20;
    };
    EXPECT_TRUE(waitUntil(
        [&] {
            shot = screenshot();
            return countText();
        },
        RunningProgram::kWaitMs));
    keep(shot.copy(QRect(0, 0, kScreenWidth, 260)), QStringLiteral("full-nook-program"));
    EXPECT_EQ(atTheEnds, 0) << "the button's text is cut at its ends";
}

TEST_P(FullNookLayoutProgram, EverySectionKeepsItsTextsWholeAndApartAtThisWidth)
{
    const int width = GetParam();
    // Texts as long as real ones: a long track on a player, a headset with a long name and its
    // battery, a pinned clip beside long ones, a forecast with its place, a live game, quotes.
    ASSERT_TRUE(bus.isRunning());
    FakeMprisPlayer player(bus.address(), QStringLiteral("org.mpris.MediaPlayer2.fake"));
    ASSERT_TRUE(player.start());
    ASSERT_TRUE(player.apply({{QStringLiteral("status"), QStringLiteral("Playing")},
        {QStringLiteral("metadata"),
            QJsonObject {{QStringLiteral("mpris:trackid"), QStringLiteral("/org/quillbeam/track/1")},
                {QStringLiteral("xesam:title"), QStringLiteral("The Longest Night of the Year (Extended Mix)")},
                {QStringLiteral("xesam:artist"), QStringLiteral("Orchestre de Chambre de Lausanne")},
                {QStringLiteral("mpris:length"), 267000000.0}}},
        {QStringLiteral("position"), 52000000.0}}));
    ASSERT_TRUE(systemBus.isRunning());
    ASSERT_TRUE(bluez.isServing());
    const QString headset = bluez.addPairedDevice(
        QStringLiteral("11:22:33:44:55:01"), QStringLiteral("Sennheiser Momentum 4 Wireless"), 0x240404);
    bluez.setConnected(headset, true);
    bluez.setBattery(headset, 80);
    bluez.addPairedDevice(QStringLiteral("11:22:33:44:55:02"), QStringLiteral("Logitech MX Keys Mini"), 0x2540);
    server.route("/v1/forecast",
        HttpResponse::json(R"({"timezone":"Europe/Berlin","current":{"temperature_2m":22,"apparent_temperature":21,)"
                           R"("wind_speed_10m":10,"weather_code":1,"is_day":1},)"
                           R"("daily":{"temperature_2m_max":[25],"temperature_2m_min":[14]}})"));
    server.route("/apis/site/v2/sports/basketball/nba/scoreboard", HttpResponse::json(liveGameScoreboard()));
    server.route("/v8/finance/chart/AAPL", HttpResponse::json(afterHoursChart("AAPL", 189.5, 190.12)));
    server.route("/v8/finance/chart/MSFT", HttpResponse::json(afterHoursChart("MSFT", 505.25, 506.5)));
    const QByteArray url = server.baseUrl().toUtf8();
    QProcessEnvironment system;
    system.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus.address());
    ASSERT_NO_FATAL_FAILURE(start(kEverySection
            + R"(,"clipboardHistory":"[)"
              R"({\"id\":\"6A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F1\",\"text\":\"https://example.org/a/rather/long/link/to/a/page\",\"copiedAt\":787000300,\"pinned\":true},)"
              R"({\"id\":\"6A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F2\",\"text\":\"Meeting notes for Thursday, second draft\",\"copiedAt\":787000200,\"pinned\":false}]",)"
              R"("weatherManualLocation":{"latitude":52.52,"longitude":13.405},)"
              R"("weatherManualPlaceName":"Berlin-Charlottenburg-Wilmersdorf","weatherServiceURL":")"
            + url + R"(","sportsLeagues":["nba"],"sportsServiceURL":")" + url
            + R"(","stockSymbols":["AAPL","MSFT"],"stocksServiceURL":")" + url + "\"",
        system));
    ASSERT_TRUE(pointTo(QPoint(width / 2, 10)));
    ASSERT_TRUE(program.logged("opened (nook)")) << program.log().toStdString();

    // Once everything has come in, and on every width: the temperature and the score whole;
    // where the sections are not squeezed the most, the headers' words too.
    const auto loaded = [&](const Report &r) {
        QStringList want {QStringLiteral("weather=22°C"), QStringLiteral("sports=108"), QStringLiteral("sports=104")};
        if (width >= 1440)
            want << QStringLiteral("bluetooth=Bluetooth") << QStringLiteral("bluetooth=Senn")
                 << QStringLiteral("clipboard=Clip") << QStringLiteral("music=The Lo") << QStringLiteral("music=4:27");
        if (width >= 1920)
            want << QStringLiteral("bluetooth=1 connected");
        for (const QString &pair : std::as_const(want)) {
            const QStringList parts = pair.split(QLatin1Char('='));
            if (!r.texts.value(parts[0]).contains(parts[1]))
                return false;
        }
        return true;
    };
    Report last;
    const bool sound = waitUntil(
        [&] {
            last = report();
            return loaded(last) && last.faults.isEmpty();
        },
        2 * RunningProgram::kWaitMs);
    // The picture once the opening has settled: two shots in a row alike.
    QImage shot, previous;
    waitUntil(
        [&] {
            previous = shot;
            shot = screenshot().copy(QRect(0, 0, width, 260));
            return !shot.isNull() && shot == previous;
        },
        RunningProgram::kWaitMs);
    keep(shot, QStringLiteral("full-nook-%1").arg(width));
    EXPECT_TRUE(loaded(last)) << last.whole.toStdString() << program.wholeLog().right(4000).toStdString();
    EXPECT_TRUE(sound) << last.whole.toStdString();
}

INSTANTIATE_TEST_SUITE_P(ScreenWidths, FullNookLayoutProgram, ::testing::Values(1024, 1280, 1440, 1920, 2560),
    [](const ::testing::TestParamInfo<int> &info) { return std::to_string(info.param); });
