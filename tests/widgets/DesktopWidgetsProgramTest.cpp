// End to end under a private X server: the real program with the fake MPRIS player playing
// writes the widget files, and the real quillbeam-widgets beside it shows them and follows a
// track change through the program's ReloadTimelines signal.
#include "support/FakeMprisPlayer.h"
#include "support/PrivateBus.h"
#include "support/ProgramHome.h"
#include "support/RenderToPng.h"
#include "support/RunningProgram.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 15000;
// Where widgets.json puts the two medium cards (364 × 170).
const QRect kNowPlaying(40, 80, 364, 170);
const QRect kTodos(40, 280, 364, 170);

class DesktopWidgetsProgram : public ::testing::Test
{
protected:
    static QJsonObject metadata(int number, const QString &title)
    {
        return {{"mpris:trackid", QStringLiteral("/org/quillbeam/track/%1").arg(number)}, {"xesam:title", title},
            {"xesam:artist", "The Artist"}, {"xesam:album", "The Album"}, {"mpris:length", 200000000.0}};
    }

    // The program and the widgets in one home; a to-do stored before start, overdue and a favourite.
    bool startBoth()
    {
        const QDir root(scratch.path());
        if (!placeBuiltPrograms(root.path(), {QStringLiteral("quillbeam"), QStringLiteral("quillbeam-widgets")}))
            return false;
        QProcessEnvironment base = xvfb.environment();
        base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        const QByteArray todo = R"(,"todoItems":"[{\"id\":\"0F8FAD5B-D9CB-469F-A165-70867728950E\",)"
                                R"(\"title\":\"Pay the rent\",\"done\":false,\"favorite\":true,)"
                                R"(\"createdAt\":800000000.0,\"dueDate\":800000100.0}]")";
        const auto environment = programHome(root.filePath(QStringLiteral("home")), base, todo);
        if (!environment)
            return false;
        dataFolder = environment->value("XDG_DATA_HOME") + "/quillbeam/group.com.quillbeam.app/WidgetData";
        QFile placements(environment->value("XDG_CONFIG_HOME") + "/quillbeam/widgets.json");
        if (!placements.open(QIODevice::WriteOnly))
            return false;
        placements.write(R"({"NowPlayingWidget":{"family":"medium","x":40,"y":80},)"
                         R"("TodoWidget":{"family":"medium","x":40,"y":280}})");
        placements.close();
        return program.start(root.filePath("bin/quillbeam"), {}, *environment) && program.logged("Quillbeam: started\n")
            && widgets.start(root.filePath("bin/quillbeam-widgets"), {}, *environment);
    }

    QJsonValue file(const char *name) const
    {
        QFile json(dataFolder + "/" + QLatin1String(name));
        if (!json.open(QIODevice::ReadOnly))
            return {};
        const QJsonDocument document = QJsonDocument::fromJson(json.readAll());
        return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    }
    QString nowPlayingTitle() const { return file("nowplaying.json").toObject().value("title").toString(); }

    QImage screenshot()
    {
        return xvfb.grab();
    }
    // The card's texts, above its playing bar.
    static QImage textsOf(const QImage &screen) { return screen.copy(kNowPlaying.adjusted(0, 0, 0, -30)); }
    static int redIn(const QImage &screen, const QRect &area)
    {
        int red = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb pixel = screen.pixel(x, y);
                red += qRed(pixel) > 200 && qGreen(pixel) < 110 && qBlue(pixel) < 110 ? 1 : 0;
            }
        }
        return red;
    }

    PrivateBus bus;
    XvfbSession xvfb;
    QTemporaryDir scratch;
    QString dataFolder;
    // Last, so they end before their home, bus and X server go.
    RunningProgram program;
    RunningProgram widgets;
};

} // namespace

TEST_F(DesktopWidgetsProgram, TheProgramsFilesShowOnTheDesktopAndATrackChangeFollows)
{
    ASSERT_TRUE(bus.isRunning());
    ASSERT_TRUE(xvfb.isRunning());
    ASSERT_TRUE(paintDesktop(xvfb.display(), 0x3366aa));
    FakeMprisPlayer player(bus.address(), QStringLiteral("org.mpris.MediaPlayer2.fake"));
    ASSERT_TRUE(player.start());
    ASSERT_TRUE(player.apply({{"status", "Playing"}, {"metadata", metadata(1, "First Song")}}));
    ASSERT_TRUE(startBoth()) << program.log().toStdString() << widgets.log().toStdString();

    // The files, with exactly their keys.
    ASSERT_TRUE(waitUntil([&] { return nowPlayingTitle() == "First Song"; }, kWaitMs)) << program.log().toStdString();
    const QJsonObject snapshot = file("nowplaying.json").toObject();
    EXPECT_EQ(snapshot.keys(),
        (QStringList {"accentHex", "artist", "duration", "elapsed", "hasArtwork", "isPlaying", "sampledAt",
            "sourceName", "title"}));
    EXPECT_EQ(snapshot.value("artist").toString(), "The Artist");
    EXPECT_TRUE(snapshot.value("isPlaying").toBool());
    const QJsonArray rows = file("todos.json").toArray();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).toObject().keys(), (QStringList {"done", "dueText", "favorite", "id", "overdue", "title"}));
    EXPECT_TRUE(rows.at(0).toObject().value("overdue").toBool());

    // Both cards are on the desktop; the overdue favourite's circle and the count are red.
    QImage before;
    ASSERT_TRUE(waitUntil(
        [&] {
            before = screenshot();
            return !before.isNull() && before.pixel(kNowPlaying.center()) != before.pixel(10, 10)
                && redIn(before, kTodos) > 20;
        },
        kWaitMs))
        << widgets.log().toStdString();
    ASSERT_TRUE(QDir().mkpath(picturesDir()));
    before.save(picturesDir() + "/desktop-widgets-e2e-before.png");

    ASSERT_TRUE(player.setMetadata(metadata(2, "Second Song")));
    ASSERT_TRUE(waitUntil([&] { return nowPlayingTitle() == "Second Song"; }, kWaitMs));
    // The widgets read the files only when the program says they changed: a new title on the
    // card is that path at work. (Timed from here, a loaded machine's screenshots would decide.)
    QImage after;
    ASSERT_TRUE(waitUntil(
        [&] {
            after = screenshot();
            return !after.isNull() && textsOf(after) != textsOf(before);
        },
        kWaitMs));
    after.save(picturesDir() + "/desktop-widgets-e2e-after.png");
}

// In a desktop's panel a desktop card is no task: like the notch, each one asks the window
// manager to leave it out of the taskbar and the pager, from its first mapping on.
TEST_F(DesktopWidgetsProgram, TheCardsStayOutOfTheTaskbarAndPagerAsTheNotchDoes)
{
    ASSERT_TRUE(bus.isRunning());
    ASSERT_TRUE(xvfb.isRunning());
    ASSERT_TRUE(xvfb.startWindowManager());
    ASSERT_TRUE(startBoth()) << program.log().toStdString() << widgets.log().toStdString();
    for (const char *title : {"Now Playing", "To-dos", "Quillbeam notch"}) {
        QByteArray ids;
        ASSERT_TRUE(waitUntil(
            [&] {
                ids.clear();
                xvfb.run(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                        QLatin1String(title)},
                    &ids);
                return !ids.trimmed().isEmpty();
            },
            kWaitMs))
            << title;
        const QString window = QString::fromLatin1(ids.trimmed().split('\n').first());
        QByteArray state;
        EXPECT_TRUE(waitUntil(
            [&] {
                xvfb.run(
                    QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")}, &state);
                return state.contains("_NET_WM_STATE_SKIP_TASKBAR") && state.contains("_NET_WM_STATE_SKIP_PAGER");
            },
            kWaitMs))
            << title << ": " << state.toStdString();
    }
}
