// The whole media path: the fake MPRIS player on a private bus, the real bridge process
// (perl, tunewire.pl, libtunewire.so) started by the supervisor, and the controller.
#include "core/Log.h"
#include "platform/Platform.h"
#include "platform/ScriptedPlayerLinux.h"
#include "services/MediaController.h"
#include "services/Settings.h"
#include "services/SystemTunewire.h"
#include "support/FakeHttpServer.h"
#include "support/FakeLoginItem.h"
#include "support/FakeMprisPlayer.h"
#include "support/FakeSyntheticKeys.h"
#include "support/PrivateBus.h"
#include "support/TestEnvironment.h"
#include "support/VirtualScheduler.h"
#include "support/Wait.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

// Drives MediaController against a live bridge process and checks both what it shows and which
// commands reach the fake players. SetUp points the environment at the private bus and installs
// the platform fakes before it resets the shared services, so whatever a test creates first is
// built over them. Tests announce changes through a FakeMprisPlayer and wait in shows() or
// waitUntil() for the controller to catch up. Processes and D-Bus traffic take real time, bounded
// here at ten seconds a wait, while the restart delay and the poll run on the virtual scheduler
// and move only when a test advances it.
constexpr int kBridgeTimeoutMs = 10000;

class MediaEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, though TearDown still
        // runs.
        ASSERT_TRUE(bus.isRunning());
        // The bridge process finds the private bus through its environment.
        environment.set("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
        Log::setSink([this](Log::Level, const QString &line) { logLines << line; });
        // The scripted player gets the private connection directly and does not depend on the
        // environment variable.
        Platform::shared().install<ScriptedPlayer>(std::make_unique<MprisScriptedPlayer>(bus.connection()));
        Platform::shared().install<SyntheticKeys>(std::make_unique<FakeSyntheticKeys>());
        Platform::shared().install<LoginItem>(std::make_unique<FakeLoginItem>());
        // The resets follow the installs, so a service created from here on finds this test's
        // fakes in Platform.
        Settings::resetSharedForTesting();
        MediaController::resetSharedForTesting();
        SystemTunewire::resetSharedForTesting();

        // One solid colour in a lossless format lets a test compare a single pixel of the decoded
        // cover exactly.
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(QColor(30, 160, 60));
        artworkPath = folder.filePath(QStringLiteral("cover.png"));
        ASSERT_TRUE(picture.save(artworkPath));
    }
    void TearDown() override
    {
        // The controller goes first, while the bridge, the settings and the platform fakes it
        // works with still exist. The sink goes last: it captures this fixture, and lines logged
        // during the shutdown still need logLines.
        MediaController::resetSharedForTesting();
        SystemTunewire::resetSharedForTesting();
        Settings::resetSharedForTesting();
        Platform::shared().clear();
        Log::setSink({});
    }

    std::unique_ptr<FakeMprisPlayer> startPlayer(const QString &suffix, const QString &title)
    {
        return startPlayer(suffix, title, QUrl::fromLocalFile(artworkPath).toString());
    }
    // Runs a separate player process under the given bus name suffix. The checks are EXPECTs
    // because ASSERT cannot be used in a function that returns a value, so a player that failed to
    // start is still returned and the test carries on with a recorded failure.
    std::unique_ptr<FakeMprisPlayer> startPlayer(const QString &suffix, const QString &title, const QString &artUrl)
    {
        auto player
            = std::make_unique<FakeMprisPlayer>(bus.address(), QStringLiteral("org.mpris.MediaPlayer2.") + suffix);
        EXPECT_TRUE(player->start());
        // MPRIS counts in microseconds: the position 5000000 is 5 s, and the length 180000000 is
        // the 180 s a test reads back from the controller.
        EXPECT_TRUE(player->apply({{QStringLiteral("status"), QStringLiteral("Playing")},
            {QStringLiteral("position"), 5000000.0},
            {QStringLiteral("metadata"),
                QJsonObject {{QStringLiteral("mpris:trackid"), QStringLiteral("/org/quillbeam/track/1")},
                    {QStringLiteral("xesam:title"), title}, {QStringLiteral("xesam:album"), QStringLiteral("Album")},
                    {QStringLiteral("xesam:artist"), QStringLiteral("Artist")},
                    {QStringLiteral("mpris:length"), 180000000.0}, {QStringLiteral("mpris:artUrl"), artUrl}}}}));
        return player;
    }

    static QJsonObject item(const QString &title, const QString &artUrl = {})
    {
        // The id is derived from the title, so a new title is also a new item. Spaces are removed
        // because a D-Bus object path may not hold them: "Steady Two" becomes
        // /org/quillbeam/track/SteadyTwo. The copy is needed because remove() edits in place.
        QJsonObject metadata {{QStringLiteral("mpris:trackid"),
                                  QStringLiteral("/org/quillbeam/track/") + QString(title).remove(QLatin1Char(' '))},
            {QStringLiteral("xesam:title"), title}, {QStringLiteral("mpris:length"), 180000000.0}};
        // Without a cover the key is left out altogether, while startPlayer() sends it even when
        // the address is empty.
        if (!artUrl.isEmpty())
            metadata.insert(QStringLiteral("mpris:artUrl"), artUrl);
        return metadata;
    }

    bool shows(const QString &title)
    {
        // There may be no track yet, so the optional is tested before its title is read. Only the
        // title is compared; playing state and artwork can lag behind it and need their own waits.
        return waitUntil(
            [&] {
                const auto &track = MediaController::shared().track();
                return track && track->title == title;
            },
            kBridgeTimeoutMs);
    }

    // Members are destroyed in reverse order, so the home folder and the scheduler outlast the bus
    // and everything declared after it.
    TemporaryHome home;
    ScopedVirtualScheduler scheduler;
    PrivateBus bus;
    ScopedEnvironment environment;
    QTemporaryDir folder;
    QString artworkPath;
    QStringList logLines;
};

} // namespace

TEST_F(MediaEndToEndTest, TheBridgeShowsThePlayersTrackAndCarriesCommandsBack)
{
    auto player = startPlayer(QStringLiteral("fake"), QStringLiteral("Bridge Song"));
    MediaController &controller = MediaController::shared();
    ASSERT_TRUE(SystemTunewire::shared().isAvailable());
    ASSERT_TRUE(shows(QStringLiteral("Bridge Song")));
    EXPECT_TRUE(controller.isPlaying());
    EXPECT_EQ(controller.track()->artist, QStringLiteral("Artist"));
    EXPECT_DOUBLE_EQ(controller.track()->durationSeconds, 180);
    EXPECT_EQ(controller.track()->source.displayName, QStringLiteral("Fake Player"));
    // The artwork is waited for separately because the title can be shown before the cover is
    // there.
    ASSERT_TRUE(waitUntil([&] { return !controller.artwork().isNull(); }, kBridgeTimeoutMs));
    EXPECT_EQ(controller.artwork().pixelColor(3, 3), QColor(30, 160, 60));

    controller.next();
    ASSERT_TRUE(player->waitForCalls(1, kBridgeTimeoutMs));
    EXPECT_EQ(player->calls(), QStringList {QStringLiteral("Next")});

    // A bridge killed from outside comes back a second later and reports again.
    const qint64 first = SystemTunewire::shared().processId();
    // SIGKILL cannot be caught, so the bridge gets no chance to say goodbye and the supervisor has
    // to notice the loss itself.
    ASSERT_EQ(::kill(pid_t(first), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([] { return !SystemTunewire::shared().isAvailable(); }, kBridgeTimeoutMs));
    EXPECT_EQ(SystemTunewire::shared().restartDelayMs(), 1000);
    // The two steps pin the delay to the millisecond: at 999 ms nothing has been started, and the
    // last one makes the full 1000. No real waiting follows, as the restart happens inside
    // advance().
    scheduler->advance(999);
    EXPECT_FALSE(SystemTunewire::shared().isAvailable());
    scheduler->advance(1);
    ASSERT_TRUE(SystemTunewire::shared().isAvailable());
    EXPECT_NE(SystemTunewire::shared().processId(), first);
    // A new id and title prove a fresh report, since the controller could still be holding "Bridge
    // Song" from before the kill.
    ASSERT_TRUE(player->setMetadata({{QStringLiteral("mpris:trackid"), QStringLiteral("/org/quillbeam/track/2")},
        {QStringLiteral("xesam:title"), QStringLiteral("After Restart")}}));
    EXPECT_TRUE(shows(QStringLiteral("After Restart")));
}

TEST_F(MediaEndToEndTest, WithoutTheLibraryTheScriptedPlayerIsUsed)
{
    SystemTunewire::Locations locations = SystemTunewire::resourceLocations();
    // Only the library path is changed, to a file that is not created in the temporary folder; the
    // other locations stay real.
    locations.library = folder.filePath(QStringLiteral("libtunewire.so"));
    // This has to come before the first use of the controller below, which would otherwise meet
    // the regular bridge.
    SystemTunewire::installSharedForTesting(std::make_unique<SystemTunewire>(locations));
    auto spotify = startPlayer(QStringLiteral("spotify"), QStringLiteral("Scripted Song"));
    MediaController &controller = MediaController::shared();
    EXPECT_FALSE(SystemTunewire::shared().isAvailable());
    EXPECT_TRUE(
        logLines.contains(QStringLiteral("Quillbeam: media bridge not bundled; falling back to the scripted players")));

    // "system" without a bridge: the player's own announcements still show its item.
    ASSERT_TRUE(spotify->setStatus(QStringLiteral("Paused")));
    ASSERT_TRUE(shows(QStringLiteral("Scripted Song")));
    EXPECT_EQ(controller.track()->source.scripted, MediaSource::Spotify);
    // The title may arrive with the first "Playing" announcement, before the pause's.
    EXPECT_TRUE(waitUntil([&] { return !controller.isPlaying(); }, kBridgeTimeoutMs));

    // The poll asks Spotify itself.
    Settings::shared().setPreferredMediaSource(QStringLiteral("spotify"));
    // A change Spotify does not announce, so only the poll can show it.
    ASSERT_TRUE(
        spotify->apply({{QStringLiteral("metadata"),
                            QJsonObject {{QStringLiteral("mpris:trackid"), QStringLiteral("/org/quillbeam/track/2")},
                                {QStringLiteral("xesam:title"), QStringLiteral("Polled Song")}}},
            {QStringLiteral("quiet"), true}}));
    // Still the old title: the quiet change went unannounced, so the next step can only succeed
    // through the poll.
    EXPECT_EQ(controller.track()->title, QStringLiteral("Scripted Song"));
    // Advancing makes the poll due, but its answer travels over the real bus, so shows() still has
    // to wait.
    scheduler->advance(MediaController::kPollIntervalMs);
    ASSERT_TRUE(shows(QStringLiteral("Polled Song")));

    controller.next();
    ASSERT_TRUE(spotify->waitForCalls(1, kBridgeTimeoutMs));
    // Only the command is listed, although the poll has queried this same player.
    EXPECT_EQ(spotify->calls(), QStringList {QStringLiteral("Next")});
}

TEST_F(MediaEndToEndTest, APlayersWebArtworkIsFetchedOverTlsThatTheTestTrusts)
{
    FakeHttpServer server(FakeHttpServer::Transport::Tls);
    ASSERT_TRUE(server.isListening());
    QImage picture(16, 16, QImage::Format_RGB32);
    // This colour differs from the fixture's green cover, so showing the wrong picture would fail
    // the pixel check.
    picture.fill(QColor(200, 30, 120));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    server.route("/cover.png", HttpResponse::json(bytes, 200));
    // The certificate is trusted before the player starts, because the cover may be requested as
    // soon as the track is announced.
    TrustedCertificate trusted(server.certificate());

    auto player = startPlayer(
        QStringLiteral("browser"), QStringLiteral("Streamed"), server.baseUrl() + QStringLiteral("/cover.png"));
    MediaController &controller = MediaController::shared();
    ASSERT_TRUE(shows(QStringLiteral("Streamed")));
    ASSERT_TRUE(waitUntil([&] { return !controller.artwork().isNull(); }, kBridgeTimeoutMs));
    EXPECT_EQ(controller.artwork().pixelColor(3, 3), QColor(200, 30, 120));
    // Exactly one request: the cover is not fetched again while the track stays the same.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(MediaEndToEndTest, ACoverTooLargeForALineLeavesTheNewTrackWithoutArt)
{
    const QString hugePath = folder.filePath(QStringLiteral("huge.jpg"));
    QFile huge(hugePath);
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write(QByteArray(3500000, 'x'));
    // Closing flushes the data, so another process reading the path finds all 3500000 bytes.
    huge.close();
    // The first track has an empty cover address, so the controller has no earlier picture to hold
    // on to.
    auto player = startPlayer(QStringLiteral("large"), QStringLiteral("First"), QString());
    MediaController &controller = MediaController::shared();
    ASSERT_TRUE(shows(QStringLiteral("First")));

    ASSERT_TRUE(player->setMetadata(item(QStringLiteral("Huge Cover"), QUrl::fromLocalFile(hugePath).toString())));
    ASSERT_TRUE(shows(QStringLiteral("Huge Cover")));
    EXPECT_TRUE(controller.artwork().isNull());
    // What follows is not lost either.
    ASSERT_TRUE(player->setMetadata(item(QStringLiteral("Small Cover"), QUrl::fromLocalFile(artworkPath).toString())));
    ASSERT_TRUE(shows(QStringLiteral("Small Cover")));
    ASSERT_TRUE(waitUntil([&] { return !controller.artwork().isNull(); }, kBridgeTimeoutMs));
}

TEST_F(MediaEndToEndTest, AFrozenPlayerNeverBlanksNowPlayingNorTakesTheCommands)
{
    auto steady = startPlayer(QStringLiteral("steady"), QStringLiteral("Steady One"));
    auto frozen = startPlayer(QStringLiteral("frozen"), QStringLiteral("Frozen One"));
    // Thawed however the test ends, or the player could not be ended.
    struct Thaw
    {
        qint64 pid;
        // SIGCONT does nothing to a process that is already running, so the early thaw below does
        // no harm. Being declared after the player, this object is destroyed before it.
        ~Thaw() { ::kill(pid_t(pid), SIGCONT); }
    } thaw {frozen->pid()};
    MediaController &controller = MediaController::shared();
    int peeks = 0;
    controller.setOnTrackChange([&] { ++peeks; });
    QStringList shown;
    // Connected before the first wait, so the list starts with the first title. A moment without a
    // track would leave "(none)" in it.
    QObject::connect(&controller, &MediaController::trackChanged,
        [&] { shown << (controller.track() ? controller.track()->title : QStringLiteral("(none)")); });
    ASSERT_TRUE(shows(QStringLiteral("Frozen One"))) << "it started playing last";

    // A stopped process keeps its bus name and connection but answers nothing, which looks like a
    // hung player to everyone else.
    ASSERT_EQ(::kill(pid_t(frozen->pid()), SIGSTOP), 0);
    ASSERT_TRUE(steady->setMetadata(item(QStringLiteral("Steady Two"))));
    ASSERT_TRUE(shows(QStringLiteral("Steady Two")));
    // Pausing and resuming the same item must add neither a title to the list nor a peek to the
    // count.
    ASSERT_TRUE(steady->setStatus(QStringLiteral("Paused")));
    ASSERT_TRUE(waitUntil([&] { return !controller.isPlaying(); }, kBridgeTimeoutMs));
    ASSERT_TRUE(steady->setStatus(QStringLiteral("Playing")));
    ASSERT_TRUE(waitUntil([&] { return controller.isPlaying(); }, kBridgeTimeoutMs));
    controller.next();
    ASSERT_TRUE(steady->waitForCalls(1, kBridgeTimeoutMs));
    EXPECT_EQ(steady->calls(), QStringList {QStringLiteral("Next")}) << "the player shown";
    // The exact list rules out a blank in between, a repeat of "Steady Two" and a fall back to
    // "Frozen One".
    EXPECT_EQ(shown, (QStringList {QStringLiteral("Frozen One"), QStringLiteral("Steady Two")}));
    EXPECT_EQ(peeks, 2) << "one peek per change of item, none for the same item again";

    ASSERT_EQ(::kill(pid_t(frozen->pid()), SIGCONT), 0);
    // It was already playing when it was stopped, so it is paused first to make the next "Playing"
    // a real start.
    ASSERT_TRUE(frozen->setStatus(QStringLiteral("Paused")));
    ASSERT_TRUE(frozen->setStatus(QStringLiteral("Playing")));
    ASSERT_TRUE(shows(QStringLiteral("Frozen One"))) << "answering again, it is shown when it starts playing";
    // The command sent during the freeze was not queued for this player either, or it would have
    // arrived after the thaw.
    EXPECT_TRUE(frozen->calls().isEmpty());
}
