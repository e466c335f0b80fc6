// The real program under a private X server with every section of the Nook on at once, the
// cards at their narrowest: the shortcuts tab's button stays inside its tab with its text
// whole; and, fed from local stand-ins for the media player, BlueZ and the web services and
// from stored to-dos, note and clipboard with texts of real lengths, in English, German and
// Arabic, every section at every screen width keeps its texts whole or ended with "…", none
// cut sideways, over another or under a control, and no control over the art; the tabs'
// titles and the Bluetooth state are whole at every width.
#include "ProgramDriver.h"
#include "support/BluezMock.h"
#include "support/FakeHttpServer.h"
#include "support/FakeMprisPlayer.h"
#include "support/SportsFixtures.h"
#include "support/StocksFixtures.h"

#include "core/ReferenceDate.h"
#include "core/Uuid.h"
#include "views/widgets/TodoWidget.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QByteArray kEverySection = R"(,"showMusic":true,"showCalendar":true,"showShortcuts":true,"showMirror":true,)"
                                 R"("showTodo":true,"showNotes":true,"showTimer":true,"showAI":true,)"
                                 R"("showMeeting":true,"showSports":true,"showStocks":true,"showClipboard":true,)"
                                 R"("showWeather":true,"showBluetooth":true)";

class FullNookProgram : public ProgramDriver
{
};

// What the user keeps in the Nook, in one language: to-dos (the first two favourites, due
// tomorrow and in three days), a note, clipboard entries.
struct Texts
{
    const char *language; // the picture's and the case's name
    const char *locale; // LANG
    QStringList todos;
    QString note;
    QStringList clips;
    const char *price; // the six-figure quote as the locale writes it, where the test knows it
};

const Texts kEnglish {"english", "en_GB.UTF-8",
    {QStringLiteral("Call the plumber about the leaking kitchen tap before the weekend"),
        QStringLiteral("Renew the car insurance and send the signed forms to Anna"),
        QStringLiteral("Book flights for the design conference in Lisbon"), QStringLiteral("Buy milk")},
    QStringLiteral("Shopping list: oat milk, sourdough bread, apples, coffee beans and washing-up liquid. "
                   "Then pick up the parcel from the post office before six."),
    {QStringLiteral("https://example.org/a/rather/long/link/to/a/page"),
        QStringLiteral("Meeting notes for Thursday, second draft"),
        QStringLiteral("The quarterly report is attached; please review the figures on pages 4 to 7 before Monday.")},
    "$622,532"};

const Texts kGerman {"german", "de_DE.UTF-8",
    {QStringLiteral("Steuererklärung für das vergangene Jahr fertigstellen und abschicken"),
        QStringLiteral("Geburtstagsgeschenk für Großmutter besorgen und rechtzeitig verschicken"),
        QStringLiteral("Kfz-Versicherung kündigen"), QStringLiteral("Milch kaufen")},
    QStringLiteral("Einkaufsliste: Hafermilch, Sauerteigbrot, Äpfel, Kaffeebohnen und Spülmittel. "
                   "Danach das Paket von der Postfiliale abholen."),
    {QStringLiteral("Sehr geehrte Damen und Herren, anbei erhalten Sie die gewünschten Unterlagen."),
        QStringLiteral("Besprechungsnotizen für Donnerstag, zweiter Entwurf"),
        QStringLiteral("Bundesausbildungsförderungsgesetz")},
    "$622.532"};

const Texts kArabic {"arabic", "ar_EG.UTF-8",
    {QStringLiteral("الاتصال بالسباك بخصوص تسريب صنبور المطبخ قبل نهاية الأسبوع"),
        QStringLiteral("تجديد تأمين السيارة وإرسال الاستمارات الموقعة إلى أحمد"),
        QStringLiteral("حجز رحلات الطيران لمؤتمر التصميم في لشبونة"), QStringLiteral("شراء الحليب")},
    QStringLiteral("قائمة التسوق: حليب الشوفان، خبز العجين المخمر، تفاح، حبوب القهوة وسائل غسيل الأطباق. "
                   "ثم استلام الطرد من مكتب البريد قبل السادسة."),
    {QStringLiteral("التقرير الربع سنوي مرفق؛ يرجى مراجعة الأرقام في الصفحات من ٤ إلى ٧ قبل يوم الاثنين."),
        QStringLiteral("ملاحظات اجتماع يوم الخميس، المسودة الثانية"),
        QStringLiteral("https://example.org/a/rather/long/link/to/a/page")},
    nullptr};

struct Layout
{
    int width;
    const Texts *texts;
};

void PrintTo(const Layout &layout, std::ostream *out)
{
    *out << layout.width << " wide, " << layout.texts->language;
}

// The stored to-dos, note and clipboard as preferences (",\"key\":value…").
QByteArray storedTexts(const Texts &texts)
{
    const QDateTime now = QDateTime::currentDateTime();
    QJsonArray todos;
    for (qsizetype i = 0; i < texts.todos.size(); ++i) {
        QJsonObject todo {{"id", Uuid::text(QUuid::createUuid())}, {"title", texts.todos[i]}, {"done", false},
            {"favorite", i < 2}, {"createdAt", ReferenceDate::fromDateTime(now.addSecs(-3600 * (i + 1)))}};
        if (i < 2)
            todo.insert("dueDate", ReferenceDate::fromDateTime(now.addDays(i == 0 ? 1 : 3)));
        todos << todo;
    }
    QJsonArray clips;
    for (qsizetype i = 0; i < texts.clips.size(); ++i) {
        clips << QJsonObject {{"id", Uuid::text(QUuid::createUuid())}, {"text", texts.clips[i]},
            {"copiedAt", 787000300.0 - 100 * i}, {"pinned", i == 0}};
    }
    const QJsonObject stored {{"todoItems", QString::fromUtf8(QJsonDocument(todos).toJson(QJsonDocument::Compact))},
        {"clipboardHistory", QString::fromUtf8(QJsonDocument(clips).toJson(QJsonDocument::Compact))},
        {"scratchNote", texts.note}};
    QByteArray json = QJsonDocument(stored).toJson(QJsonDocument::Compact);
    return "," + json.mid(1, json.size() - 2);
}

// The screen's width and the language of the stored texts are the parameter.
class FullNookLayoutProgram : public ProgramDriver, public ::testing::WithParamInterface<Layout>
{
protected:
    FullNookLayoutProgram()
        : ProgramDriver(QSize(GetParam().width, 900))
    {
    }

    // Once the opening has settled: the to-do tab's field lies where the program laid it out
    // (to a pixel), drawn sharp (content still growing in is scaled and blurred): on its row,
    // the panel's black steps straight to the field's grey at both its edges.
    QString lastEdges; // the field's row around its edges as last looked at
    bool settledAt(const QImage &shot, const QRectF &todo)
    {
        const int y = int(todo.top()) + 10;
        const int left = int(std::round(todo.left())), right = int(std::round(todo.right())) - 1;
        if (!shot.rect().contains(left - 3, y) || !shot.rect().contains(right + 3, y))
            return false;
        const auto level = [&](int x) { return qGray(shot.pixel(x, y)); };
        const int field = qRound(255 * TodoWidget::kFieldFill);
        const auto step
            = [&](int outside, int inside) { return level(outside) == 0 && qAbs(level(inside) - field) <= 2; };
        lastEdges.clear();
        for (int x = left - 3; x <= left + 2; ++x)
            lastEdges += QString::number(level(x)) + QLatin1Char(' ');
        lastEdges += QStringLiteral("… ");
        for (int x = right - 2; x <= right + 3; ++x)
            lastEdges += QString::number(level(x)) + QLatin1Char(' ');
        bool leftEdge = false, rightEdge = false;
        for (int d = -1; d <= 1; ++d) {
            leftEdge = leftEdge || step(left + d - 1, left + d);
            rightEdge = rightEdge || step(right + d + 1, right + d);
        }
        return leftEdge && rightEdge;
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
    const int width = GetParam().width;
    const Texts &texts = *GetParam().texts;
    // Texts as long as real ones: a long track on a player, a headset with a long name and its
    // battery, one nearly flat, long to-dos with stars and due dates, a long note, long clips
    // beside a pinned one, a forecast with its place, a live game, quotes of six figures.
    ASSERT_TRUE(bus.isRunning());
    FakeMprisPlayer player(bus.address(), QStringLiteral("org.mpris.MediaPlayer2.fake"));
    ASSERT_TRUE(player.start());
    ASSERT_TRUE(player.apply(FakeMprisPlayer::longTrack(QStringLiteral("Playing"))));
    ASSERT_TRUE(systemBus.isRunning());
    ASSERT_TRUE(bluez.isServing());
    const QString headset = bluez.addPairedDevice(
        QStringLiteral("11:22:33:44:55:01"), QStringLiteral("Sennheiser Momentum 4 Wireless"), 0x240404);
    bluez.setConnected(headset, true);
    bluez.setBattery(headset, 80);
    const QString buds = bluez.addPairedDevice(
        QStringLiteral("11:22:33:44:55:03"), QStringLiteral("Jabra Elite 85t Earbuds"), 0x240404);
    bluez.setConnected(buds, true);
    bluez.setBattery(buds, 12);
    bluez.addPairedDevice(QStringLiteral("11:22:33:44:55:02"), QStringLiteral("Logitech MX Keys Mini"), 0x2540);
    server.route("/v1/forecast",
        HttpResponse::json(R"({"timezone":"Europe/Berlin","current":{"temperature_2m":22,"apparent_temperature":21,)"
                           R"("wind_speed_10m":10,"weather_code":1,"is_day":1},)"
                           R"("daily":{"temperature_2m_max":[25],"temperature_2m_min":[14]}})"));
    server.route("/apis/site/v2/sports/basketball/nba/scoreboard", HttpResponse::json(liveGameScoreboard()));
    server.route("/v8/finance/chart/BRK-A", HttpResponse::json(afterHoursChart("BRK-A", 622532.0, 622610.5)));
    server.route("/v8/finance/chart/AAPL", HttpResponse::json(afterHoursChart("AAPL", 189.5, 190.12)));
    server.route("/v8/finance/chart/MSFT", HttpResponse::json(afterHoursChart("MSFT", 505.25, 506.5)));
    const QByteArray url = server.baseUrl().toUtf8();
    QProcessEnvironment system;
    system.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus.address());
    system.insert(QStringLiteral("LANG"), QString::fromLatin1(texts.locale));
    ASSERT_NO_FATAL_FAILURE(start(kEverySection + storedTexts(texts)
            + R"(,"weatherManualLocation":{"latitude":52.52,"longitude":13.405},)"
              R"("weatherManualPlaceName":"Berlin-Charlottenburg-Wilmersdorf","weatherServiceURL":")"
            + url + R"(","sportsLeagues":["nba"],"sportsServiceURL":")" + url
            + R"(","stockSymbols":["BRK-A","AAPL","MSFT"],"stocksServiceURL":")" + url + "\"",
        system));
    ASSERT_TRUE(pointTo(QPoint(width / 2, 10)));
    ASSERT_TRUE(program.logged("opened (nook)")) << program.log().toStdString();

    // Once everything has come in, and on every width: the temperature and the score whole, the
    // six-figure quote's symbol and price, both batteries (the nearly flat one's warning) and
    // the first letters of each device, the clipboard's title, today's date in the day strip,
    // the start of the first to-do, clip and note; where the sections are not squeezed the
    // most, the headers' words too.
    const auto start = [](const QString &text) { return text.left(2); };
    const QString today = QStringLiteral("%1").arg(QDate::currentDate().day(), 2, 10, QLatin1Char('0'));
    const auto loaded = [&](const LayoutReport &r) {
        QStringList want {QStringLiteral("weather=22°C"), QStringLiteral("sports=108"), QStringLiteral("sports=104"),
            QStringLiteral("stocks=BRK-A"), QStringLiteral("todo=") + start(texts.todos[0]),
            QStringLiteral("todo=") + start(texts.todos[1]), QStringLiteral("clipboard=") + start(texts.clips[0]),
            QStringLiteral("clipboard=") + start(texts.clips[1]), QStringLiteral("notes=") + start(texts.note),
            QStringLiteral("bluetooth=12%"), QStringLiteral("bluetooth=80%"), QStringLiteral("bluetooth=Senn"),
            QStringLiteral("bluetooth=Jabr"), QStringLiteral("clipboard=Clip"), QStringLiteral("calendar=") + today};
        if (texts.price)
            want << QStringLiteral("stocks=") + QString::fromUtf8(texts.price);
        if (width >= 1440)
            want << QStringLiteral("music=The Lo") << QStringLiteral("music=4:27");
        if (width >= 1920)
            want << QStringLiteral("todo=Tomorrow");
        for (const QString &pair : std::as_const(want)) {
            const qsizetype equals = pair.indexOf(QLatin1Char('='));
            if (!r.texts.value(pair.left(equals)).contains(pair.mid(equals + 1)))
                return false;
        }
        // The tabs' titles and the radio's state are painted whole, never cut to "…".
        const QStringList whole {QStringLiteral("clipboard=Clipboard"), QStringLiteral("bluetooth=Bluetooth"),
            QStringLiteral("bluetooth=2 connected")};
        for (const QString &pair : whole) {
            const qsizetype equals = pair.indexOf(QLatin1Char('='));
            if (!r.texts.value(pair.left(equals)).split(QStringLiteral(" | ")).contains(pair.mid(equals + 1)))
                return false;
        }
        return true;
    };
    LayoutReport last;
    const bool sound = waitUntil(
        [&] {
            last = layoutReport();
            return loaded(last) && last.faults.isEmpty();
        },
        2 * RunningProgram::kWaitMs);
    // The picture once the opening has settled.
    QImage shot;
    const std::optional<QRectF> todo = find(views(), QStringLiteral("TodoWidget"));
    EXPECT_TRUE(todo);
    EXPECT_TRUE(todo
        && waitUntil(
            [&] {
                shot = screenshot();
                return !shot.isNull() && settledAt(shot, *todo);
            },
            RunningProgram::kWaitMs))
        << lastEdges.toStdString();
    keep(shot.copy(QRect(0, 0, width, 260)), QStringLiteral("full-nook-%1-%2").arg(width).arg(texts.language));
    EXPECT_TRUE(loaded(last)) << last.whole.toStdString() << program.wholeLog().right(4000).toStdString();
    EXPECT_TRUE(sound) << last.whole.toStdString();
}

INSTANTIATE_TEST_SUITE_P(ScreenWidthsAndLanguages, FullNookLayoutProgram,
    ::testing::Values(Layout {1024, &kEnglish}, Layout {1280, &kEnglish}, Layout {1440, &kEnglish},
        Layout {1680, &kEnglish}, Layout {1920, &kEnglish}, Layout {2560, &kEnglish}, Layout {1024, &kGerman},
        Layout {1440, &kGerman}, Layout {1024, &kArabic}, Layout {1440, &kArabic}, Layout {2560, &kArabic}),
    [](const ::testing::TestParamInfo<Layout> &info) {
        return std::to_string(info.param.width) + "_" + info.param.texts->language;
    });
