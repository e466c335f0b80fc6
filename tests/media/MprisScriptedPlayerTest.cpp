// Spotify's scripted-player answers over MPRIS, against the fake MPRIS player on a private bus.
#include "core/Log.h"
#include "platform/ScriptedPlayerLinux.h"
#include "services/ScriptedPlayers.h"
#include "support/FakeMprisPlayer.h"
#include "support/OwnWait.h"
#include "support/PrivateBus.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QJsonArray>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

// Checks how MprisScriptedPlayer answers script-style requests, turns D-Bus property changes into
// pushes, and finds the application behind a process id. It is called directly, with no controller
// in between, while each fake player runs as its own process on the private bus. The backend
// answers through callbacks, so run() and application() wait for them and hand back plain values.
// startSpotify() first waits until the backend has noticed the name and only then applies a track.
class MprisScriptedPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning());
        Log::setSink([this](Log::Level, const QString &line) { logLines << line; });
    }
    // The sink captures this fixture, so it must be gone before logLines is.
    void TearDown() override { Log::setSink({}); }

    // The application behind `pid`, once the backend answered.
    std::optional<RunningApplication> application(qint64 pid)
    {
        // The outer optional says whether an answer came, the inner one whether an application was
        // found. The callback shares ownership, so an answer arriving after the wait has given up
        // still writes to live memory.
        auto answer = std::make_shared<std::optional<std::optional<RunningApplication>>>();
        players.findApplication(pid, [answer](std::optional<RunningApplication> found) { *answer = found; });
        EXPECT_TRUE(waitUntil([&] { return answer->has_value(); })) << "no answer for " << pid;
        // A timeout and "not found" both return nullopt; only the failed check above tells them
        // apart.
        return answer->value_or(std::nullopt);
    }

    std::unique_ptr<FakeMprisPlayer> startSpotify()
    {
        auto player = std::make_unique<FakeMprisPlayer>(
            bus.address(), QString::fromLatin1(MprisScriptedPlayer::kSpotifyService));
        EXPECT_TRUE(player->start());
        EXPECT_TRUE(waitUntil([&] { return players.isRunning(MediaSource::Spotify); }));
        // The values are awkward on purpose: a line break in the title and a list of two artists.
        // In microseconds, 93500000 is 93.5 s and 200000000 is 200 s.
        EXPECT_TRUE(player->apply(
            {{QStringLiteral("status"), QStringLiteral("Playing")}, {QStringLiteral("position"), 93500000.0},
                {QStringLiteral("metadata"),
                    QJsonObject {{QStringLiteral("mpris:trackid"), QStringLiteral("/com/spotify/track/1")},
                        {QStringLiteral("xesam:title"), QStringLiteral("Song\nTitle")},
                        {QStringLiteral("xesam:artist"), QJsonArray {QStringLiteral("One"), QStringLiteral("Two")}},
                        {QStringLiteral("xesam:album"), QStringLiteral("Album")},
                        {QStringLiteral("mpris:length"), 200000000.0},
                        {QStringLiteral("mpris:artUrl"), QStringLiteral("https://i.example.org/image/1")}}}}));
        return player;
    }

    std::optional<QString> run(const PlayerRequest &request)
    {
        // An empty inner value is a script that failed, while a command that worked gives an empty
        // string. The outer one only records that the callback ran.
        std::optional<std::optional<QString>> result;
        players.run(request, [&](std::optional<QString> answer) { result = answer; });
        // Callers may rely on this: the callback runs later from the event loop, so they can
        // finish their own bookkeeping after run() returns.
        EXPECT_FALSE(result.has_value()) << "answers never arrive before run() returns";
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(std::nullopt);
    }

    PrivateBus bus;
    // Declared after the bus because it is built from its connection, and so also destroyed before
    // it.
    MprisScriptedPlayer players {bus.connection()};
    QStringList logLines;
};

} // namespace

TEST_F(MprisScriptedPlayerTest, SpotifyAnswersTheQueryInTheScriptsFormat)
{
    EXPECT_FALSE(players.isRunning(MediaSource::Spotify));
    // A player that is not there still gets an answer, "off", and not a failure.
    EXPECT_EQ(run(ScriptedPlayers::queryRequest(MediaSource::Spotify)), QStringLiteral("off\n"));

    auto spotify = startSpotify();
    EXPECT_TRUE(players.isRunning(MediaSource::Spotify));
    const auto answer = run(ScriptedPlayers::queryRequest(MediaSource::Spotify));
    const auto result = ScriptedPlayers::parseQuery(MediaSource::Spotify, answer);
    ASSERT_TRUE(result) << answer.value_or(QStringLiteral("(none)")).toStdString();
    // The line break became a space, as an answer in this format ends with a newline of its own.
    EXPECT_EQ(result->track.title, QStringLiteral("Song Title"));
    EXPECT_EQ(result->track.artist, QStringLiteral("One, Two"));
    EXPECT_EQ(result->track.album, QStringLiteral("Album"));
    EXPECT_DOUBLE_EQ(result->track.durationSeconds, 200);
    EXPECT_DOUBLE_EQ(result->positionSeconds, 93.5);
    EXPECT_TRUE(result->playing);
    EXPECT_EQ(result->shuffle, false);
    EXPECT_EQ(result->repeat, false);
    EXPECT_EQ(run(ScriptedPlayers::artworkRequest(MediaSource::Spotify, QString())),
        QStringLiteral("https://i.example.org/image/1\n"));

    // The process is still on the bus here; being stopped is enough to read as off.
    ASSERT_TRUE(spotify->setStatus(QStringLiteral("Stopped")));
    EXPECT_EQ(run(ScriptedPlayers::queryRequest(MediaSource::Spotify)), QStringLiteral("off\n"));
}

TEST_F(MprisScriptedPlayerTest, MusicIsNeverRunningHere)
{
    EXPECT_FALSE(players.isAvailable(MediaSource::Music));
    EXPECT_TRUE(players.isAvailable(MediaSource::Spotify));
    EXPECT_FALSE(players.isRunning(MediaSource::Music));
    EXPECT_EQ(run(ScriptedPlayers::queryRequest(MediaSource::Music)), QStringLiteral("off\n"));
    // Having no artwork is an empty line, which is an answer and not an error.
    EXPECT_EQ(
        run(ScriptedPlayers::artworkRequest(MediaSource::Music, QStringLiteral("/nonexistent"))), QStringLiteral("\n"));
}

TEST_F(MprisScriptedPlayerTest, CommandsReachSpotifyAndRefusalsAreLogged)
{
    auto spotify = startSpotify();
    EXPECT_EQ(run(ScriptedPlayers::nextTrackRequest(MediaSource::Spotify)), QString());
    EXPECT_EQ(run(ScriptedPlayers::previousTrackRequest(MediaSource::Spotify)), QString());
    EXPECT_EQ(run(ScriptedPlayers::playPauseRequest(MediaSource::Spotify)), QString());
    // Seconds become microseconds, 93.5 to 93500000, and the call also names the current track's
    // id, which SetPosition requires.
    EXPECT_EQ(run(ScriptedPlayers::seekRequest(MediaSource::Spotify, 93.5)), QString());
    ASSERT_TRUE(spotify->waitForCalls(4));
    EXPECT_EQ(spotify->calls(),
        (QStringList {QStringLiteral("Next"), QStringLiteral("Previous"), QStringLiteral("PlayPause"),
            QStringLiteral("SetPosition /com/spotify/track/1 93500000")}));

    // This player's properties are read-only.
    EXPECT_EQ(run(ScriptedPlayers::shuffleRequest(MediaSource::Spotify, true)), std::nullopt);
    // Exactly one line, so the four accepted commands logged nothing.
    ASSERT_EQ(logLines.size(), 1);
    EXPECT_EQ(logLines.first(), QStringLiteral("Quillbeam: script error: read only"));
}

TEST_F(MprisScriptedPlayerTest, AnnouncementsComeOnlyFromTheNamesOwner)
{
    QList<PlayerPush> pushes;
    // Set before Spotify starts, so that the first announcements are seen and can be cleared away.
    players.setPushHandler([&](const PlayerPush &push) { pushes << push; });
    auto spotify = startSpotify();
    ASSERT_TRUE(waitUntil([&] { return !pushes.isEmpty(); }));
    pushes.clear();

    // Another peer on the bus speaks on the player's path and interface.
    QDBusConnection impostor = bus.newConnection();
    // Path, interface and member match a genuine announcement, which leaves the sender as the only
    // difference.
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/mpris/MediaPlayer2"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    signal << QStringLiteral("org.mpris.MediaPlayer2.Player")
           << QVariantMap {{QStringLiteral("PlaybackStatus"), QStringLiteral("Paused")}} << QStringList();
    ASSERT_TRUE(impostor.send(signal));

    ASSERT_TRUE(spotify->setStatus(QStringLiteral("Paused")));
    ASSERT_TRUE(waitUntil([&] { return !pushes.isEmpty(); }));
    // The forged signal carries the same "Paused" and was sent first, so accepting it would show
    // up as a second push.
    ASSERT_EQ(pushes.size(), 1);
    const PlayerPush push = pushes.first();
    EXPECT_EQ(push.name, QStringLiteral("com.spotify.client.PlaybackStateChanged"));
    EXPECT_EQ(push.userInfo.value(QStringLiteral("Player State")), QStringLiteral("Paused"));
    // A push keeps the line break that the query replaces, as it is not bound to the line format.
    EXPECT_EQ(push.userInfo.value(QStringLiteral("Name")), QStringLiteral("Song\nTitle"));
    EXPECT_EQ(push.userInfo.value(QStringLiteral("Artist")), QStringLiteral("One, Two"));
    // Here the length is in milliseconds: 200000000 microseconds become 200000.
    EXPECT_DOUBLE_EQ(push.userInfo.value(QStringLiteral("Duration")).toDouble(), 200000);
    EXPECT_EQ(push.userInfo.value(QStringLiteral("Artwork URL")), QStringLiteral("https://i.example.org/image/1"));

    pushes.clear();
    spotify->stop();
    ASSERT_TRUE(waitUntil([&] { return !pushes.isEmpty(); }));
    EXPECT_EQ(pushes.first().userInfo, (QVariantMap {{QStringLiteral("Player State"), QStringLiteral("Stopped")}}))
        << "Spotify quitting reads as a stop";
    EXPECT_FALSE(players.isRunning(MediaSource::Spotify));
}

TEST_F(MprisScriptedPlayerTest, RunningApplicationsAreFoundByTheirMprisName)
{
    auto spotify = startSpotify();
    FakeMprisPlayer other(bus.address(), QStringLiteral("org.mpris.MediaPlayer2.other"));
    ASSERT_TRUE(other.start());
    EXPECT_EQ(application(spotify->pid()),
        (RunningApplication {QStringLiteral("com.spotify.client"), QStringLiteral("Spotify")}));
    // Without a desktop entry the identifier stays empty and only the player's name is known. The
    // repeat checks that a second lookup of the same process agrees.
    EXPECT_EQ(application(other.pid()), (RunningApplication {QString(), QStringLiteral("Fake Player")}));
    EXPECT_EQ(application(other.pid()), (RunningApplication {QString(), QStringLiteral("Fake Player")}));
    EXPECT_EQ(application(0), std::nullopt);
    // This is 1099511627776, whose low 32 bits are all zero, so it must not be cut down to a
    // smaller id and matched.
    EXPECT_EQ(application(qint64(1) << 40), std::nullopt);
    EXPECT_EQ(application(::getpid()), std::nullopt) << "a process without a player name";
}

TEST_F(MprisScriptedPlayerTest, ApplicationsAreFoundWithoutWaitingOnAPlayerAndForgottenWhenTheNameChangesHands)
{
    FakeMprisPlayer frozen(bus.address(), QStringLiteral("org.mpris.MediaPlayer2.frozen"));
    ASSERT_TRUE(frozen.start());
    ASSERT_EQ(::kill(pid_t(frozen.pid()), SIGSTOP), 0);
    struct Thaw
    {
        qint64 pid;
        // Runs before the player's own destructor, since a stopped process could not react to
        // being asked to quit.
        ~Thaw() { ::kill(pid_t(pid), SIGCONT); }
    } thaw {frozen.pid()};
    FakeMprisPlayer first(bus.address(), QStringLiteral("org.mpris.MediaPlayer2.browser"));
    first.setDesktopEntry(QStringLiteral("first-browser"));
    ASSERT_TRUE(first.start());

    const OwnWait wait(QCoreApplication::applicationPid());
    bool answered = false;
    players.findApplication(first.pid(), [&](std::optional<RunningApplication>) { answered = true; });
    // The limit is on ownMs(); the full elapsed time appears only in the failure message, as a
    // busy machine can stretch it.
    EXPECT_LT(wait.ownMs(), 100) << "the main thread never waits for a player (" << wait.elapsedMs() << " ms in all)";
    // No event loop has run since the request, so the callback cannot have fired. It does so
    // during the waits below, while the flag is still in scope.
    EXPECT_FALSE(answered) << "nothing was known yet";
    EXPECT_EQ(application(first.pid())->bundleId, QStringLiteral("first-browser"));
    // An application with two empty fields differs from nullopt, which means that no player
    // belongs to the process.
    EXPECT_EQ(application(frozen.pid()), (RunningApplication {QString(), QString()}))
        << "a player that does not say who it is is known by its process only";

    // The second player takes over the same bus name from a new process. The backend must look up
    // the new owner and also drop what it remembered for the old one.
    first.stop();
    FakeMprisPlayer second(bus.address(), QStringLiteral("org.mpris.MediaPlayer2.browser"));
    second.setDesktopEntry(QStringLiteral("second-browser"));
    ASSERT_TRUE(second.start());
    EXPECT_EQ(application(second.pid())->bundleId, QStringLiteral("second-browser"));
    EXPECT_EQ(application(first.pid()), std::nullopt);
}

TEST_F(MprisScriptedPlayerTest, SpotifysOwnDesktopEntryIsKnownWhileItRuns)
{
    FakeMprisPlayer spotify(bus.address(), QString::fromLatin1(MprisScriptedPlayer::kSpotifyService));
    spotify.setDesktopEntry(QStringLiteral("spotify_spotify"));
    ASSERT_TRUE(spotify.start());
    // The entry has to be read from the player after its name appears, so it is waited for.
    EXPECT_TRUE(waitUntil([&] { return players.desktopEntry(MediaSource::Spotify) == "spotify_spotify"; }));
    EXPECT_EQ(application(spotify.pid())->bundleId, QStringLiteral("com.spotify.client"))
        << "items keep Spotify's own identifier";
    EXPECT_EQ(players.desktopEntry(MediaSource::Music), QString());
    spotify.stop();
    // Leaving the bus is noticed asynchronously as well; the entry is checked only after that.
    EXPECT_TRUE(waitUntil([&] { return !players.isRunning(MediaSource::Spotify); }));
    EXPECT_EQ(players.desktopEntry(MediaSource::Spotify), QString());
}
