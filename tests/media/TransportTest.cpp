// Transport commands: the bridge while it serves "system", else the player behind the
// item, else a media key.
#include "MediaFixture.h"
#include "support/Wait.h"

namespace {

// Drives the shared controller against fake players, media keys and haptics, and checks what each
// command sends, which state changes at once and which queries follow. Time stands still until a
// test advances the scheduler, so delays are checked to the millisecond. The fake players log
// requests by kind: Command for what was sent to a player, Query for a poll of its state.
// showing() prepares an item and then empties that log, so the later counts cover just the
// commands under test. A test that needs a second controller must call resetSharedForTesting()
// before it calls showing() again.
class TransportTest : public MediaFixture
{
protected:
    // The controller showing a playing item of `player` from its announcement.
    MediaController &showing(MediaSource player)
    {
        // The preference lives in shared settings, so it is set here, before the controller is
        // fetched, and not assumed.
        Settings::shared().setPreferredMediaSource(QStringLiteral("auto"));
        players->running = {player};
        MediaController &controller = media();
        players->push(player == MediaSource::Spotify ? spotifyPush(QStringLiteral("Playing"), QStringLiteral("Song"))
                                                     : musicPush(QStringLiteral("Playing"), QStringLiteral("Song")));
        // The set-up may have logged requests of its own; without this the exact lists and counts
        // in the tests would include them.
        players->requests.clear();
        return controller;
    }
    QStringList commandScripts() const { return scripts(PlayerRequest::Kind::Command); }
    static QString commandScript(MediaSource player, const char *command)
    {
        // Goes through the fake's own builder, so the tests name just the command text and not the
        // script around it.
        return ScriptedPlayers::commandScript(player, QString::fromUtf8(command));
    }
};

} // namespace

TEST_F(TransportTest, WhileTheBridgeServesSystemEveryCommandGoesToIt)
{
    FakeBridge bridge;
    withBridge(bridge);
    MediaController &controller = media();
    // A running player with an announced item could take these commands too, so the empty request
    // log at the end shows that the bridge wins over it.
    players->running = {MediaSource::Music};
    players->push(musicPush(QStringLiteral("Playing"), QStringLiteral("Tune")));
    ASSERT_TRUE(controller.isPlaying());
    players->requests.clear();

    controller.playPause();
    EXPECT_FALSE(controller.isPlaying()) << "flipped before any report";
    controller.next();
    controller.previous();
    controller.toggleShuffle();
    // Neither toggle appears in the bridge's list below: six commands and a seek are not expected,
    // just the four entries the wait counts.
    controller.toggleRepeat();
    EXPECT_FALSE(controller.supportsShuffleRepeat());
    controller.seek(1.5);
    // The argument is a fraction of the duration: 1.5 is clamped to 1, and 1 x 180 s gives 180,
    // which is also the figure in the bridge's "seek 180.0".
    EXPECT_DOUBLE_EQ(controller.elapsed(), 180);
    // The bridge gets its commands asynchronously, so the list can be compared once the fourth has
    // arrived.
    ASSERT_TRUE(waitUntil([&] { return bridge.commands().size() == 4; }));
    EXPECT_EQ(bridge.commands(),
        (QStringList {QStringLiteral("playpause"), QStringLiteral("next"), QStringLiteral("previous"),
            QStringLiteral("seek 180.0")}));
    EXPECT_TRUE(players->requests.isEmpty()) << "no script runs";
    EXPECT_EQ(haptics->alignmentTapsAtMs.size(), 3) << "play/pause, next and previous tap; modes and seeks do not";
    EXPECT_TRUE(keys->keys.isEmpty());
}

TEST_F(TransportTest, ThePlayerBehindTheItemRunsTheCommandAndIsReadBackLater)
{
    struct Case
    {
        MediaSource player;
        void (MediaController::*command)();
        const char *script;
    };
    // Music and Spotify word the same step differently: previous() has to become "back track" for
    // one and "previous track" for the other.
    const Case cases[] = {
        {MediaSource::Music, &MediaController::previous, "back track"},
        {MediaSource::Spotify, &MediaController::previous, "previous track"},
        {MediaSource::Spotify, &MediaController::next, "next track"},
        {MediaSource::Music, &MediaController::playPause, "playpause"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        // Each row starts with a new controller, so a read-back still owed to the row before
        // cannot be counted in this one.
        MediaController::resetSharedForTesting();
        MediaController &controller = showing(c.player);
        (controller.*c.command)();
        EXPECT_EQ(commandScripts(), QStringList {commandScript(c.player, c.script)});
        // Checks both sides of the delay: no query one millisecond early, then exactly one when
        // the last millisecond passes, sent to the player that took the command.
        scheduler->advance(MediaController::kReadBackDelayMs - 1);
        EXPECT_TRUE(scripts(PlayerRequest::Kind::Query).isEmpty());
        scheduler->advance(1);
        EXPECT_EQ(scripts(PlayerRequest::Kind::Query), QStringList {ScriptedPlayers::queryScript(c.player)});
    }
}

TEST_F(TransportTest, AskingForThePositionRightAfterACommandKeepsItsReadBack)
{
    MediaController &controller = showing(MediaSource::Spotify);
    controller.next();
    scheduler->advance(100);
    controller.refreshPosition(); // the dashboard opening
    scheduler->advance(100);
    EXPECT_EQ(scripts(PlayerRequest::Kind::Query).size(), 1) << "the position is asked for at once";
    // The clock has moved 100 + 100 ms since next(), so this step lands exactly on
    // kReadBackDelayMs. A refresh that replaced the pending read-back would leave the count at 1.
    scheduler->advance(MediaController::kReadBackDelayMs - 200);
    EXPECT_EQ(scripts(PlayerRequest::Kind::Query).size(), 2) << "and the command is still read back";
}

TEST_F(TransportTest, AReadBackDueWhileAPollRunsFollowsThatPoll)
{
    MediaController &controller = showing(MediaSource::Spotify);
    // With answers held back, the first query stays open and the poll counts as running until
    // releaseHeld().
    players->holdAnswers = true;
    controller.refreshPosition();
    // Advancing by zero runs what is already due without moving the clock; refreshPosition()
    // relies on that to send its query.
    scheduler->advance(0);
    ASSERT_EQ(scripts(PlayerRequest::Kind::Query).size(), 1) << "a poll under way";
    controller.next();
    // The read-back falls due here but has to wait for the open poll. It must be remembered, not
    // dropped, or the second query below would not come.
    scheduler->advance(MediaController::kReadBackDelayMs);
    EXPECT_EQ(scripts(PlayerRequest::Kind::Query).size(), 1) << "not two polls at once";
    // Cleared before the release, so that the query of the waiting read-back is not held in its
    // turn.
    players->holdAnswers = false;
    players->releaseHeld();
    scheduler->advance(0);
    EXPECT_EQ(scripts(PlayerRequest::Kind::Query).size(), 2) << "the read-back runs once the poll is done";
}

TEST_F(TransportTest, WithoutADrivablePlayerMediaKeysAreTheLastResort)
{
    MediaController &controller = media();
    controller.playPause();
    EXPECT_EQ(keys->keys, QList<MediaKey> {MediaKey::PlayPause});
    EXPECT_EQ(mediaKeyCode(MediaKey::PlayPause), 16);
    EXPECT_FALSE(controller.isPlaying()) << "the key route changes no state";

    MediaController::resetSharedForTesting();
    keys->keys.clear();
    MediaController &withItem = showing(MediaSource::Spotify);
    // The item is still shown, but its player no longer runs. Having an item is not enough for the
    // script route, so next and previous fall through to the keys.
    players->running.clear(); // the player quit
    withItem.next();
    withItem.previous();
    EXPECT_EQ(keys->keys, (QList<MediaKey> {MediaKey::Next, MediaKey::Previous}));
    EXPECT_EQ(mediaKeyCode(MediaKey::Next), 17);
    EXPECT_EQ(mediaKeyCode(MediaKey::Previous), 18);
    EXPECT_TRUE(withItem.isPlaying());
    EXPECT_TRUE(commandScripts().isEmpty());
    scheduler->advance(MediaController::kReadBackDelayMs);
    EXPECT_TRUE(scripts(PlayerRequest::Kind::Query).isEmpty()) << "no read-back after a media key";

    // When the keys fail too there is no further route, and the command ends in a log line.
    keys->available = false;
    withItem.playPause();
    EXPECT_TRUE(logLines.contains(QStringLiteral("Quillbeam: media keys are not available in this test")));
}

TEST_F(TransportTest, ShuffleAndRepeatUseEachPlayersPropertiesAndValues)
{
    MediaController &music = showing(MediaSource::Music);
    ASSERT_TRUE(music.supportsShuffleRepeat());
    // Each toggle flips the controller's own value at once, so the second call sends the opposite:
    // off to "all", then back to "off". Music takes words for repeat, while Spotify takes true or
    // false.
    music.toggleRepeat();
    EXPECT_TRUE(music.repeating());
    music.toggleRepeat();
    EXPECT_FALSE(music.repeating());
    music.toggleShuffle();
    EXPECT_TRUE(music.shuffling());
    EXPECT_EQ(commandScripts(),
        (QStringList {commandScript(MediaSource::Music, "set song repeat to all"),
            commandScript(MediaSource::Music, "set song repeat to off"),
            commandScript(MediaSource::Music, "set shuffle enabled to true")}));

    MediaController::resetSharedForTesting();
    MediaController &spotify = showing(MediaSource::Spotify);
    spotify.toggleRepeat();
    EXPECT_EQ(commandScripts(), QStringList {commandScript(MediaSource::Spotify, "set repeating to true")});

    // With the player gone the toggle is refused as a whole: the state stays off, the script count
    // stays at the one from toggleRepeat(), and no tap is added.
    players->running.clear();
    EXPECT_FALSE(spotify.supportsShuffleRepeat());
    spotify.toggleShuffle();
    EXPECT_FALSE(spotify.shuffling());
    EXPECT_EQ(commandScripts().size(), 1);
    EXPECT_EQ(haptics->alignmentTapsAtMs.size(), 4) << "three accepted toggles on Music, one on Spotify";

    // The player runs again, so the tap count staying at 4 comes from the setting and not from a
    // refused toggle.
    Settings::shared().setHapticFeedback(false);
    players->running = {MediaSource::Spotify};
    spotify.toggleRepeat();
    EXPECT_EQ(haptics->alignmentTapsAtMs.size(), 4);
}

TEST_F(TransportTest, SeekingClampsAndGoesToThePlayerOnlyWhileItRuns)
{
    MediaController &controller = showing(MediaSource::Spotify);
    // The seconds expected below are fractions of this duration: 0.25 x 200 = 50, while -0.2 and
    // 1.5 are clamped to 0 and 1 and give 0 and 200.
    ASSERT_DOUBLE_EQ(controller.track()->durationSeconds, 200);
    controller.seek(0.25);
    EXPECT_DOUBLE_EQ(controller.elapsed(), 50);
    controller.seek(-0.2);
    EXPECT_DOUBLE_EQ(controller.elapsed(), 0);
    controller.seek(1.5);
    EXPECT_DOUBLE_EQ(controller.elapsed(), 200);
    EXPECT_EQ(commandScripts(),
        (QStringList {commandScript(MediaSource::Spotify, "set player position to 50.0"),
            commandScript(MediaSource::Spotify, "set player position to 0.0"),
            commandScript(MediaSource::Spotify, "set player position to 200.0")}));
    // The request carries the target as a number beside the script text.
    EXPECT_EQ(players->requests.last().seconds, 200);
    scheduler->advance(MediaController::kReadBackDelayMs);
    EXPECT_TRUE(scripts(PlayerRequest::Kind::Query).isEmpty()) << "a seek schedules no poll";

    // The player quit: another application's playback must not move instead.
    players->running.clear();
    // Would be 100 s if it were accepted. Neither the shown position nor the script count of three
    // may move.
    controller.seek(0.5);
    EXPECT_DOUBLE_EQ(controller.elapsed(), 200);
    EXPECT_EQ(commandScripts().size(), 3);

    Track live;
    live.title = QStringLiteral("Live");
    // The preview sets 7 s as the position and the track has no duration, so a fraction has
    // nothing to be taken of and the position stays.
    controller.applyPreview(live, QImage(), true, 7);
    controller.seek(0.5);
    EXPECT_DOUBLE_EQ(controller.elapsed(), 7) << "an item without a duration cannot be sought";
}
