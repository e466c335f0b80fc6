// The widget bridge on virtual time: what it writes from the media and to-do controllers,
// when (one write and one reload per burst, none for the position alone), the artwork's
// size and order, the to-do rows, the accent text, and the D-Bus reload signal itself.
#include "NookControllersFixture.h"

#include "WidgetDataStore.h"
#include "platform/WidgetCenterDBus.h"
#include "services/MediaController.h"
#include "services/SystemTunewire.h"
#include "services/WidgetBridge.h"
#include "support/FakeScriptedPlayer.h"
#include "support/FakeSyntheticKeys.h"
#include "support/FakeWidgetCenter.h"
#include "support/PrivateBus.h"
#include "support/Wait.h"

#include <QFileInfo>
#include <QImageReader>
#include <QProcess>

namespace {

// The bridge over the real media and to-do controllers, with fakes for the platform services
// around them. Tests change a controller, advance virtual time by the debounce, and then look at
// the files written and at the reloads the fake center has recorded.
class WidgetBridgeTest : public NookControllersFixture
{
protected:
    WidgetBridgeTest()
    {
        auto fake = std::make_unique<FakeWidgetCenter>();
        // Platform takes over ownership in the next line, so the pointer for the tests has to be
        // taken first.
        center = fake.get();
        Platform::shared().install<WidgetCenter>(std::move(fake));
        Platform::shared().install<ScriptedPlayer>(std::make_unique<FakeScriptedPlayer>());
        Platform::shared().install<SyntheticKeys>(std::make_unique<FakeSyntheticKeys>());
        SystemTunewire::installSharedForTesting(std::make_unique<SystemTunewire>(
            SystemTunewire::Locations {QStringLiteral("/usr/bin/perl"), QString(), QString()}));
        // Drops instances left from before, once the fakes are installed, so that the controllers
        // the test uses find the fakes in place.
        MediaController::resetSharedForTesting();
        WidgetBridge::resetSharedForTesting();
    }
    ~WidgetBridgeTest() override
    {
        // The bridge goes first because it watches the media controller, and the adapter it was
        // set up with goes last.
        WidgetBridge::resetSharedForTesting();
        MediaController::resetSharedForTesting();
        SystemTunewire::resetSharedForTesting();
    }

    // Only the title varies. The album, artist, 180 seconds and source name are fixed values that
    // the snapshot checks compare against.
    static Track track(const char *title)
    {
        return Track {QString::fromUtf8(title), QStringLiteral("Album"), QStringLiteral("Artist"), 180.0,
            TrackSource {QStringLiteral("rhythmbox"), QStringLiteral("Rhythmbox"), std::nullopt}};
    }
    static QImage picture(int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        // A new QImage has uninitialised pixels, so it is filled before use.
        image.fill(Qt::red);
        return image;
    }
    // Playing "One" with artwork, the bridge started and its start-up pass done.
    MediaController &startPlaying()
    {
        MediaController &media = MediaController::shared();
        // The picture is twice the allowed long side, so the artwork file shows whether scaling
        // took place. The position of 60 seconds comes back as the snapshot's elapsed time.
        media.applyPreview(track("One"), picture(600, 300), true, 60);
        WidgetBridge::shared().start();
        // Lets the debounced pass that follows start() run now. Its reloads are then cleared, so a
        // test counts only those it causes itself.
        scheduler->advance(WidgetBridge::kDebounceMs);
        center->reloads.clear();
        return media;
    }

    FakeWidgetCenter *center = nullptr;
};

} // namespace

TEST_F(WidgetBridgeTest, StartWritesAtOnceAndAgainWithTheFirstReloadsOnce)
{
    TodoController::shared().add(QStringLiteral("Milk"));
    WidgetBridge &bridge = WidgetBridge::shared();
    bridge.start();
    EXPECT_FALSE(QFileInfo::exists(WidgetDataStore::nowPlayingPath())) << "nothing plays";
    ASSERT_EQ(WidgetDataStore::readTodos(WidgetDataStore::todosPath())->size(), 1);
    EXPECT_TRUE(center->reloads.isEmpty()) << "the direct writes ask for no reload";

    // With the file from the direct write gone, its return below can only come from the debounced
    // pass.
    QFile::remove(WidgetDataStore::todosPath());
    // One millisecond short of the deadline nothing may have been asked for; the next millisecond
    // brings both reloads.
    scheduler->advance(WidgetBridge::kDebounceMs - 1);
    EXPECT_TRUE(center->reloads.isEmpty());
    scheduler->advance(1);
    EXPECT_EQ(center->reloads, (QStringList {"NowPlayingWidget", "TodoWidget"}));
    EXPECT_TRUE(QFileInfo::exists(WidgetDataStore::todosPath())) << "the debounced pass writes again";

    bridge.start();
    // Ten times the delay is long enough for a pass wrongly scheduled by the second start to show
    // up.
    scheduler->advance(10 * WidgetBridge::kDebounceMs);
    EXPECT_EQ(center->reloads.size(), 2) << "a second start does nothing";
}

TEST_F(WidgetBridgeTest, ABurstOfChangesGivesOneWriteAndOneReload)
{
    MediaController &media = startPlaying();
    const auto before = WidgetDataStore::readSnapshot(WidgetDataStore::nowPlayingPath());
    ASSERT_TRUE(before);
    EXPECT_EQ(before->title, "One");
    EXPECT_TRUE(before->hasArtwork);

    // Three changes at 0, 100 and 200 ms, each of which starts the wait afresh. The write is due
    // kDebounceMs after the last one; counted from the first, it would already have happened by
    // the check below.
    media.setTrack(track("Two"));
    scheduler->advance(100);
    media.setPlaying(false);
    scheduler->advance(100);
    // A null image means no artwork: the snapshot has to say so and the old file has to go.
    media.setArtwork(QImage());
    scheduler->advance(WidgetBridge::kDebounceMs - 1);
    EXPECT_EQ(WidgetDataStore::readSnapshot(WidgetDataStore::nowPlayingPath()), before) << "still waiting";
    EXPECT_TRUE(center->reloads.isEmpty());
    scheduler->advance(1);
    EXPECT_EQ(center->reloads, QStringList {"NowPlayingWidget"});

    const auto after = WidgetDataStore::readSnapshot(WidgetDataStore::nowPlayingPath());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->title, "Two");
    EXPECT_EQ(after->artist, "Artist");
    EXPECT_EQ(after->sourceName, "Rhythmbox");
    EXPECT_FALSE(after->isPlaying);
    EXPECT_EQ(after->elapsed, 60);
    EXPECT_EQ(after->duration, 180);
    // The sample time is the clock's time at the write, which goes with the elapsed time stored
    // beside it.
    EXPECT_EQ(after->sampledAt, clock->now());
    EXPECT_FALSE(after->hasArtwork);
    EXPECT_FALSE(QFileInfo::exists(WidgetDataStore::artworkPath()));

    scheduler->advance(10 * WidgetBridge::kDebounceMs);
    EXPECT_EQ(center->reloads.size(), 1);
}

TEST_F(WidgetBridgeTest, ThePositionOrTheAccentAloneWritesNothing)
{
    MediaController &media = startPlaying();
    // The file is removed so that even a write without a reload would be noticed, by bringing it
    // back.
    QFile::remove(WidgetDataStore::nowPlayingPath());
    // The signals are emitted by hand, with no value changed, so nothing else can set off a write.
    Q_EMIT media.elapsedChanged();
    Q_EMIT media.rawAccentChanged();
    scheduler->advance(10 * WidgetBridge::kDebounceMs);
    EXPECT_TRUE(center->reloads.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(WidgetDataStore::nowPlayingPath()));
}

TEST_F(WidgetBridgeTest, NoTrackRemovesBothFiles)
{
    MediaController &media = startPlaying();
    // Without this the check for its absence below would also pass if the artwork had never been
    // written.
    ASSERT_TRUE(QFileInfo::exists(WidgetDataStore::artworkPath()));
    media.setTrack(std::nullopt);
    scheduler->advance(WidgetBridge::kDebounceMs);
    EXPECT_FALSE(QFileInfo::exists(WidgetDataStore::nowPlayingPath()));
    EXPECT_FALSE(QFileInfo::exists(WidgetDataStore::artworkPath()));
    // Removing the files has to reach the widget too, so it asks for a reload just as a write
    // does.
    EXPECT_EQ(center->reloads, QStringList {"NowPlayingWidget"});
}

TEST_F(WidgetBridgeTest, ArtworkGetsOnePixelPerPointAndALongSideOfAtMost300)
{
    struct Case
    {
        QSize source;
        qreal ratio;
        QSize expected;
    };
    // The size is first divided by the pixel ratio and then shrunk to fit: 800x1200 at ratio 2 is
    // 400x600 points, halved to 200x300. 200x100 is within the limit and is not enlarged. 1000x1
    // would come out 0.3 pixels high and is held at 1.
    for (const Case &c : {Case {{600, 300}, 1, {300, 150}}, Case {{200, 100}, 1, {200, 100}},
             Case {{800, 1200}, 2, {200, 300}}, Case {{1000, 1}, 1, {300, 1}}}) {
        QImage source = picture(c.source.width(), c.source.height());
        source.setDevicePixelRatio(c.ratio);
        EXPECT_EQ(WidgetBridge::scaledArtwork(source).size(), c.expected)
            << c.source.width() << "x" << c.source.height();
    }
    EXPECT_TRUE(WidgetBridge::scaledArtwork(QImage()).isNull());

    startPlaying();
    // Reads the file itself, so the format and size are those a widget would find on disk.
    QImageReader written(WidgetDataStore::artworkPath());
    EXPECT_EQ(written.format(), "png");
    EXPECT_EQ(written.size(), QSize(300, 150));
}

TEST_F(WidgetBridgeTest, TwelveTodosWriteTheFirstTenInDisplayOrderEachWithOverdue)
{
    const QDateTime now = clock->now();
    QList<TodoItem> items;
    const auto add = [&](const QString &title, std::optional<QDateTime> due, bool done = false, bool favorite = false,
                         std::optional<QDateTime> completed = std::nullopt) {
        // Each task is created one second after the one before it, which gives undated tasks a
        // definite order.
        items << TodoItem {
            QUuid::createUuid(), title, done, favorite, now.addSecs(-3600 + items.size()), completed, due};
    };
    add("done yesterday", now.addSecs(-3600), true, false, now.addDays(-1));
    add("undated", std::nullopt);
    add("due tomorrow", now.addDays(1));
    add("done today", now.addDays(-2), true, false, now.addSecs(-60));
    add("favourite", std::nullopt, false, true);
    add("due a minute ago", now.addSecs(-60));
    // These bring the list to twelve: ten open tasks, which fill the ten rows exactly, and two
    // done ones, which are left out even though one was completed a minute ago.
    for (int i = 0; i < 6; ++i)
        add(QStringLiteral("later %1").arg(i), std::nullopt);
    TodoController::shared().setItems(items);

    WidgetBridge::shared().start();
    // start() writes directly, so the rows can be read without advancing the clock.
    const auto rows = WidgetDataStore::readTodos(WidgetDataStore::todosPath());
    ASSERT_TRUE(rows);
    QStringList titles;
    for (const WidgetTodoItem &row : *rows) {
        titles << row.title;
        // The flag is optional in the row type, but the bridge has to set it for each row, also
        // where it is false.
        EXPECT_TRUE(row.overdue.has_value()) << row.title.toStdString();
    }
    // The favourite leads although it has no date, then the dated tasks by due time, then the
    // undated ones in order of creation.
    EXPECT_EQ(titles,
        (QStringList {"favourite", "due a minute ago", "due tomorrow", "undated", "later 0", "later 1", "later 2",
            "later 3", "later 4", "later 5"}));
    // Due sixty seconds ago: the day is still today, so the word stays "Today" while the row is
    // already overdue.
    EXPECT_EQ(rows->at(1).dueText, "Today");
    EXPECT_EQ(rows->at(1).overdue, true);
    EXPECT_EQ(rows->at(2).dueText, "Tomorrow");
    EXPECT_EQ(rows->at(2).overdue, false);
    EXPECT_EQ(rows->at(0).dueText, std::nullopt);
    EXPECT_EQ(rows->at(0).overdue, false);

    // A done task with a past due date: no words, not overdue.
    const auto done = WidgetBridge::widgetTodos({items.at(3)}, now);
    EXPECT_EQ(done.first().dueText, std::nullopt);
    EXPECT_EQ(done.first().overdue, false);

    // Edits are debounced like the media changes.
    center->reloads.clear();
    // Lets the pass that start() scheduled go by, so that the single reload below belongs to the
    // two edits.
    scheduler->advance(WidgetBridge::kDebounceMs);
    center->reloads.clear();
    TodoController::shared().add(QStringLiteral("one"));
    TodoController::shared().add(QStringLiteral("two"));
    scheduler->advance(WidgetBridge::kDebounceMs);
    EXPECT_EQ(center->reloads, QStringList {"TodoWidget"});
}

TEST(WidgetHex, RoundsHalfAwayFromZeroAndFallsBackForAnInvalidColour)
{
    EXPECT_EQ(WidgetBridge::widgetHex(Qt::white), "#FFFFFF");
    EXPECT_EQ(WidgetBridge::widgetHex(Qt::black), "#000000");
    // 0.5 * 255 is 127.5, which rounds to 128, or 80 in hex. Dropping the fraction would give 7F.
    EXPECT_EQ(WidgetBridge::widgetHex(QColor::fromRgbF(0.5f, 0.0f, 1.0f)), "#8000FF");
    EXPECT_EQ(WidgetBridge::widgetHex(QColor::fromRgb(0x6B, 0x72, 0xFA)), "#6B72FA");
    // A colour kept as hue, saturation and value has to be converted before its red, green and
    // blue are read.
    EXPECT_EQ(WidgetBridge::widgetHex(QColor::fromHsvF(0, 1, 1)), "#FF0000");
    // A default QColor is invalid rather than black, and it gets the fallback colour instead of
    // #000000.
    EXPECT_EQ(WidgetBridge::widgetHex(QColor()), "#6B72FA");
}

TEST(DBusWidgetCenter, SendsReloadTimelinesWithTheKindOnTheSessionBus)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QProcess monitor;
    // The monitor has to be given the private bus's address, or it would listen on another bus and
    // see nothing. The rule limits its output to signals of this one interface.
    monitor.start(QStringLiteral("dbus-monitor"),
        {QStringLiteral("--address"), bus.address(),
            QStringLiteral("type='signal',interface='com.quillbeam.app.WidgetCenter'")});
    ASSERT_TRUE(monitor.waitForStarted());
    QByteArray seen;
    DBusWidgetCenter center(bus.connection());
    // The monitor may not listen yet when the first signal goes out: send until it is seen.
    EXPECT_TRUE(waitUntil([&] {
        center.reloadTimelines(QStringLiteral("TodoWidget"));
        // Waits at most 100 ms for output, which also spaces out the repeated signals.
        monitor.waitForReadyRead(100);
        // Output is gathered over the turns because a message may arrive in pieces.
        seen += monitor.readAllStandardOutput();
        return seen.contains("string \"TodoWidget\"");
    })) << seen.toStdString();
    // The argument alone would not show where the signal came from, so the path, interface and
    // member are checked in the monitor's header line as well.
    EXPECT_TRUE(seen.contains("path=/com/quillbeam/app/WidgetCenter; interface=com.quillbeam.app.WidgetCenter; "
                              "member=ReloadTimelines"))
        << seen.toStdString();
    // dbus-monitor runs until it is stopped, and waiting for its end keeps the QProcess from being
    // destroyed while the program still runs.
    monitor.kill();
    monitor.waitForFinished();
}
