// The desktop widgets: the accent text reader, the playing bar's position, the drawn widgets
// (pictures in build/pictures), the host's reloads over the session bus, and the kept family.
#include "DesktopWidgetWindow.h"
#include "WidgetDataStore.h"
#include "WidgetGallery.h"
#include "WidgetHost.h"
#include "WidgetPainter.h"
#include "platform/Platform.h"
#include "platform/WidgetCenterDBus.h"
#include "support/FakePanelWindowing.h"
#include "support/RenderToPng.h"
#include "support/TestEnvironment.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The fixed moment at which the snapshots are sampled. Tests that pass the present time in count
// from it, so their results do not hang on the clock.
const QDateTime kTen(QDate(2026, 12, 14), QTime(10, 0), Qt::UTC);

// The default accent, #FF2020, is 255, 32, 32 and so counts as red for isRed, which lets a test
// find the bar's filled part by colour.
NowPlayingSnapshot snapshot(bool playing, double elapsed, double duration, const QString &accent = "#FF2020")
{
    return {"Song", "Band", "Rhythmbox", playing, elapsed, duration, kTen, accent, false};
}

// Keeps a picture for people to look at; the result of saving is not checked, so a failed save
// fails no test.
void savePicture(const QImage &image, const QString &name)
{
    QDir().mkpath(picturesDir());
    image.save(picturesDir() + "/" + name + ".png");
}

// Loose limits, so that smoothed edges and slightly different reds still count. No pixel is both
// red and yellow: this needs green below 110, isYellow needs it above 170.
bool isRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 110 && qBlue(pixel) < 110;
}

bool isYellow(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) > 170 && qBlue(pixel) < 90;
}

// The first row (in picture pixels) in the strip x ∈ [x0, x1) that holds a pixel `matches`.
template<class Match> int firstRow(const QImage &image, int x0, int x1, Match matches)
{
    // Rows are searched from the top, so the first match has the smallest y. The caller keeps x1
    // within the image's width, as no bounds are checked here.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = x0; x < x1; ++x) {
            if (matches(image.pixel(x, y)))
                return y;
        }
    }
    // No match in the strip. Tests use this both ways: 0 or more proves a colour is there, -1
    // proves it is absent.
    return -1;
}

} // namespace

// A sign takes one of the six places: "#+0000F" is 15, hence blue 0x0F. "#-00001" is -1, whose low
// 24 bits are 0xFFFFFF, hence white.
TEST(WidgetColorFromHex, TakesHashAndSixCharactersOfOptionalSignAndHexDigitsOnly)
{
    // A colour that none of the valid texts gives, so a fallback cannot pass for a parsed value.
    const QColor fallback(1, 2, 3);
    struct Case
    {
        std::optional<QString> text;
        QColor expected;
    };
    const QList<Case> cases {
        {"#6B72FA", QColor(0x6B, 0x72, 0xFA)}, {"#6b72fa", QColor(0x6B, 0x72, 0xFA)}, {"#+0000F", QColor(0, 0, 0x0F)},
        {"#-00001", QColor(255, 255, 255)}, // the value's low 24 bits, as the reader gives them
        {std::nullopt, fallback}, {"6B72FA", fallback}, {"#6B72F", fallback}, {"#6B72FAFF", fallback},
        {"#6B72FG", fallback}, {"#0x1234", fallback}, {"# 12345", fallback}, {"#12345 ", fallback},
        {"#+-1234", fallback}, {"#+", fallback},
        {QString::fromUtf8("#١٢٣٤٥٦"), fallback}, // other scripts' digits are not hexadecimal digits
    };
    for (const Case &c : cases)
        EXPECT_EQ(WidgetPainter::colorFromHex(c.text, fallback), c.expected) << c.text.value_or("(none)").toStdString();
}

// While playing, the seconds since the sample are added: 60 + 60 of 180 gives 2/3, and a day later
// the result stops at 1. While paused they are ignored, so 60 of 180 stays 1/3 after 100 seconds.
// Positions outside the track are held to 0 and 1.
TEST(WidgetProgress, ShowsTheRealPositionWhilePlayingAndTheSampledOneWhilePaused)
{
    struct Case
    {
        const char *name;
        NowPlayingSnapshot snapshot;
        qint64 secondsAfterSample;
        // Empty where no fraction can be worked out: a duration of zero, below zero or not a
        // number.
        std::optional<double> expected;
    };
    const QList<Case> cases {
        {"playing 60 of 180, at the sample", snapshot(true, 60, 180), 0, 1.0 / 3},
        {"playing 60 of 180, a minute on", snapshot(true, 60, 180), 60, 2.0 / 3},
        {"playing 60 of 180, two minutes on", snapshot(true, 60, 180), 120, 1.0},
        {"sampled long before", snapshot(true, 60, 180), 86400, 1.0},
        {"playing past the end", snapshot(true, 200, 180), 0, 1.0},
        {"paused at -5", snapshot(false, -5, 180), 30, 0.0},
        {"paused at 200", snapshot(false, 200, 180), 30, 1.0},
        {"paused at 60, later", snapshot(false, 60, 180), 100, 1.0 / 3},
        {"no duration", snapshot(true, 60, 0), 0, std::nullopt},
        {"negative duration", snapshot(false, 60, -1), 0, std::nullopt},
        {"duration not a number", snapshot(false, 60, std::nan("")), 0, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto fraction = WidgetPainter::progress(c.snapshot, kTen.addSecs(c.secondsAfterSample));
        // Checked first, because the expected value is read below whenever there is a fraction.
        ASSERT_EQ(fraction.has_value(), c.expected.has_value()) << c.name;
        if (fraction) {
            EXPECT_NEAR(*fraction, *c.expected, 1e-9) << c.name;
        }
    }
}

// The entry is drawn for the very moment of its sample, so the position is exactly 60 of 180. One
// line of pixels through the middle of the bar is then counted by colour; the picture has two
// pixels to a point, hence the doubling in y.
TEST(WidgetPictures, APlayingBarAt60Of180IsOneThirdFull)
{
    const NowPlayingEntry entry {kTen, snapshot(true, 60, 180), {}};
    const QImage medium = WidgetPainter::renderNowPlaying(WidgetFamily::Medium, entry, kTen);
    savePicture(medium, "desktop-widget-now-playing-medium-third");
    const QImage small = WidgetPainter::renderNowPlaying(WidgetFamily::Small, entry, kTen);
    savePicture(small, "desktop-widget-now-playing-small-third");

    // Medium: the bar runs along the bottom of the text column, from 90 pt to the state
    // symbol's gap; the accent fills the first third of it.
    const int y = int((170 - WidgetPainter::kPadding - WidgetPainter::kBarHeight / 2) * 2);
    int filled = 0;
    int track = 0;
    for (int x = 0; x < medium.width(); ++x) {
        const QRgb pixel = medium.pixel(x, y);
        filled += isRed(pixel) ? 1 : 0;
        // Anything lighter than a grey of 45 that is not red counts as the unfilled part; the card
        // behind has to stay darker than that.
        track += qGray(pixel) > 45 && !isRed(pixel) ? 1 : 0;
    }
    // Proves that the line really crosses a bar, and keeps the division below from dividing by
    // zero.
    ASSERT_GT(filled + track, 300);
    EXPECT_NEAR(double(filled) / (filled + track), 1.0 / 3, 0.03);

    // Empty without a duration: no bar at all.
    const NowPlayingEntry noDuration {kTen, snapshot(true, 60, 0), {}};
    // Uses the same y as above, where the filled bar was just found, so finding no red here means
    // something.
    const QImage bare = WidgetPainter::renderNowPlaying(WidgetFamily::Medium, noDuration, kTen);
    for (int x = 0; x < bare.width(); ++x)
        ASSERT_FALSE(isRed(bare.pixel(x, y))) << x;
}

TEST(WidgetPictures, EmptyStatesAndTheGallerySamples)
{
    for (WidgetFamily family : WidgetKinds::kFamilies) {
        const QString name = WidgetKinds::familyName(family);
        // No snapshot at all, which is what the widget has before anything has been played or
        // written.
        savePicture(WidgetPainter::renderNowPlaying(family, {kTen, std::nullopt, {}}, kTen),
            "desktop-widget-now-playing-empty-" + name);
        const QImage todos = WidgetPainter::renderTodos(family, {kTen, {}});
        savePicture(todos, "desktop-widget-todos-empty-" + name);
        // Pictures are drawn at two pixels to a point: the small family of 170 × 170 becomes 340 ×
        // 340.
        EXPECT_EQ(todos.size(), WidgetKinds::familySize(family) * 2);
        // Transparent outside the card's rounded corner, opaque inside.
        EXPECT_EQ(qAlpha(todos.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(todos.pixel(todos.width() / 2, todos.height() / 2)), 255);
    }
    WidgetGallery gallery;
    const QImage picture = renderToPng(gallery, "desktop-widgets-gallery");
    // The to-do sample's favourite is yellow; nothing is overdue, so there is no red.
    EXPECT_GE(firstRow(picture, 0, picture.width(), isYellow), 0);
    EXPECT_EQ(firstRow(picture, 0, picture.width(), isRed), -1);
}

TEST(WidgetPictures, AnOverdueFavouriteHasARedCircleAndADoneRowNone)
{
    // Makes one to-do with a fresh id; an empty `due` means that the row has no due words.
    const auto row = [](const char *title, bool done, bool favorite, std::optional<QString> due, bool overdue) {
        return WidgetTodoItem {QUuid::createUuid(), title, done, favorite, due, overdue};
    };
    // One row alone is overdue, so red can come only from it and from the open count. Of the four
    // rows one is done, which leaves three open.
    const TodoEntry entry {kTen,
        {row("Send the report", false, true, "Today", true), row("Water the plants", false, true, std::nullopt, false),
            row("Book the dentist", true, false, "Mon", false), row("Fourth", false, false, std::nullopt, false)}};
    const QImage small = WidgetPainter::renderTodos(WidgetFamily::Small, entry);
    savePicture(small, "desktop-widget-todos-small");
    savePicture(WidgetPainter::renderTodos(WidgetFamily::Medium, entry), "desktop-widget-todos-medium");

    // The circles' strip: the overdue favourite's red circle comes before the favourite's yellow one.
    const int strip = int((WidgetPainter::kPadding + 16) * 2);
    // The strip covers the left padding and the circles; its width is used again at the right edge
    // to look for the count.
    const int red = firstRow(small, 0, strip, isRed);
    const int yellow = firstRow(small, 0, strip, isYellow);
    ASSERT_GE(red, 0);
    ASSERT_GE(yellow, 0);
    EXPECT_LT(red, yellow);
    // The open count, red for the overdue row, counts the three open rows.
    EXPECT_GE(firstRow(small, small.width() - strip, small.width(), isRed), 0);
    // A done row shows no due words: the only red right of the title is the overdue row's.
    const QImage lower = small.copy(0, yellow, small.width(), small.height() - yellow);
    // The copy starts at the first yellow pixel, below the top of the red circle, so the overdue
    // row's red and the count have to lie above it.
    EXPECT_EQ(firstRow(lower, 0, lower.width(), isRed), -1);
}

// Gives each test a home of its own and a fake windowing service, installed before the test body
// builds its WidgetHost.
class WidgetHostTest : public ::testing::Test
{
protected:
    WidgetHostTest()
    {
        auto fake = std::make_unique<FakePanelWindowing>();
        // The pointer is taken before the fake is moved into Platform, which owns it from then on;
        // it may be used until the destructor clears Platform.
        windowing = fake.get();
        Platform::shared().install<PanelWindowing>(std::move(fake));
    }
    // Platform is shared by the whole process, so the fake must not stay behind for the next test.
    ~WidgetHostTest() override { Platform::shared().clear(); }

    // Replaces the stored list with `count` open rows; the tests tell one write from another by
    // the number of rows.
    static void writeTodos(int count)
    {
        QList<WidgetTodoItem> rows;
        for (int i = 0; i < count; ++i)
            rows << WidgetTodoItem {QUuid::createUuid(), QString::number(i), false, false, std::nullopt, false};
        WidgetDataStore::write(rows, WidgetDataStore::todosPath());
    }
    static void announce(const char *kind)
    {
        // Another peer than the host's own connection: the signal is taken from any sender.
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "widget-test-sender");
        DBusWidgetCenter(other).reloadTimelines(QString::fromLatin1(kind));
    }

    TemporaryHome home;
    FakePanelWindowing *windowing = nullptr;
};

// Both files change on disk, but one kind is announced at a time. Once the now playing window has
// its snapshot the first signal has been handled, so a to-do window still showing one row proves
// that it ignored the signal.
TEST_F(WidgetHostTest, EachWidgetReadsItsFilesAgainOnlyForItsOwnKind)
{
    writeTodos(1);
    WidgetHost host;
    ASSERT_EQ(host.windows().size(), 2u);
    DesktopWidgetWindow &nowPlaying = *host.windows().at(0);
    DesktopWidgetWindow &todos = *host.windows().at(1);
    // The windows come in a fixed order, now playing first and to-dos second, and the tests below
    // rely on these indexes.
    EXPECT_EQ(nowPlaying.kind(), WidgetKind::NowPlaying);
    EXPECT_FALSE(nowPlaying.nowPlaying().snapshot);
    EXPECT_EQ(todos.todos().items.size(), 1);

    writeTodos(2);
    WidgetDataStore::write(snapshot(true, 1, 100), WidgetDataStore::nowPlayingPath());
    announce("NowPlayingWidget");
    ASSERT_TRUE(waitUntil([&] { return nowPlaying.nowPlaying().snapshot.has_value(); }));
    EXPECT_TRUE(nowPlaying.isTicking()) << "the playing bar moves every second";
    EXPECT_EQ(todos.todos().items.size(), 1) << "another kind's reload leaves it alone";
    announce("TodoWidget");
    EXPECT_TRUE(waitUntil([&] { return todos.todos().items.size() == 2; }));
}

// A QDBusConnection made from a name nobody registered is not connected, so the host takes its
// path without a bus. Nothing is announced here: the file writes alone have to bring the windows
// up to date.
TEST_F(WidgetHostTest, WithoutASessionBusItSaysSoAndWatchesTheFolder)
{
    writeTodos(1);
    testing::internal::CaptureStderr();
    WidgetHost host(QDBusConnection(QStringLiteral("no-such-connection")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
        "quillbeam-widgets: no session bus; watching the widget folder instead\n");
    DesktopWidgetWindow &todos = *host.windows().at(1);
    ASSERT_EQ(todos.todos().items.size(), 1);
    writeTodos(3);
    EXPECT_TRUE(waitUntil([&] { return todos.todos().items.size() == 3; }));
    // This file did not exist when the host started, so a new file must be noticed as well as a
    // changed one.
    WidgetDataStore::write(snapshot(false, 1, 100), WidgetDataStore::nowPlayingPath());
    EXPECT_TRUE(waitUntil([&] { return host.windows().at(0)->nowPlaying().snapshot.has_value(); }));
}

// The first host ends with its block before the second is built, so the family and place found by
// the second come from the file and not from memory.
TEST_F(WidgetHostTest, WindowsSitBelowOthersAndKeepTheirFamilyAndPlace)
{
    {
        WidgetHost host;
        host.show();
        EXPECT_EQ(windowing->prepared(), 2);
        EXPECT_EQ(windowing->level(), PanelWindowing::Level::BelowOthers);
        DesktopWidgetWindow &todos = *host.windows().at(1);
        EXPECT_EQ(todos.size(), QSize(170, 170));
        // Moved before the family changes, so the saved entry must hold both the new place and the
        // new size.
        todos.move(300, 200);
        todos.setFamily(WidgetFamily::Medium);
        EXPECT_EQ(todos.size(), QSize(364, 170));
    }
    QFile file(WidgetPlacements::filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // An exact comparison of the text: a different key, order or spacing fails. The now playing
    // window was never moved and so has no x and y.
    EXPECT_EQ(
        file.readAll(), R"({"NowPlayingWidget":{"family":"small"},"TodoWidget":{"family":"medium","x":300,"y":200}})");
    WidgetHost again;
    // Read without show(): the family and place are already set when the host has been built.
    EXPECT_EQ(again.windows().at(1)->family(), WidgetFamily::Medium);
    EXPECT_EQ(again.windows().at(1)->pos(), QPoint(300, 200));
}

TEST_F(WidgetHostTest, WithoutACompositorTheWindowIsCutToItsCard)
{
    windowing->setCompositor(false);
    WidgetHost host;
    host.show();
    // Empty while the whole window may show; it holds a region only when the window has to be cut
    // to a shape.
    const auto region = windowing->visibleRegion();
    ASSERT_TRUE(region);
    EXPECT_FALSE(region->contains(QPoint(1, 1))) << "the rounded corner shows the desktop";
    // The middle of the small 170 × 170 card.
    EXPECT_TRUE(region->contains(QPoint(85, 85)));
    // Switched while the host is alive, and checked without waiting: the cut must be lifted at
    // once.
    windowing->setCompositor(true);
    EXPECT_EQ(windowing->visibleRegion(), std::nullopt);
}
