// The media controller's state and sources: the preferred-source rules, applying items,
// the players' announcements, bridge lines and the position tick.
#include "MediaFixture.h"
#include "support/Wait.h"

namespace {

using MediaControllerTest = MediaFixture;

} // namespace

TEST_F(MediaControllerTest, PreferredSourceRulesDecideWhichPlayersThePollAsks)
{
    using S = MediaSource;
    // One row is a full setup and its expected outcome: the setting, whether there is a bridge,
    // the running players and what each would answer, then which players the poll asks and whose
    // item ends up shown.
    struct Row
    {
        const char *setting;
        bool bridge;
        QList<MediaSource> running;
        const char *spotifyState;
        const char *musicState;
        QList<MediaSource> asked;
        std::optional<MediaSource> shown;
    };
    // With "system" no player is asked, bridge or not, and an unknown setting behaves the same.
    // "auto" asks each running player and shows the one that plays; when both are paused Spotify
    // wins. A named player is asked only if it runs, with no fallback to the other.
    const Row rows[] = {
        {"system", true, {S::Spotify, S::Music}, "playing", "playing", {}, std::nullopt},
        {"system", false, {S::Spotify, S::Music}, "playing", "playing", {}, std::nullopt},
        {"auto", false, {S::Spotify, S::Music}, "paused", "playing", {S::Spotify, S::Music}, S::Music},
        {"auto", false, {S::Spotify, S::Music}, "paused", "paused", {S::Spotify, S::Music}, S::Spotify},
        {"auto", false, {S::Music}, "playing", "paused", {S::Music}, S::Music},
        {"auto", true, {S::Spotify}, "playing", "playing", {S::Spotify}, S::Spotify},
        {"spotify", false, {S::Spotify, S::Music}, "paused", "playing", {S::Spotify}, S::Spotify},
        {"music", false, {S::Spotify}, "playing", "playing", {}, std::nullopt},
        {"auto", false, {}, "playing", "playing", {}, std::nullopt},
        {"something else", false, {S::Spotify, S::Music}, "playing", "playing", {}, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.setting) + (row.bridge ? " with the bridge" : " without the bridge"));
        // The controller is shared by the whole program, so each row starts with a new one. It is
        // dropped before the bridge and the setting change, so the old controller does not react
        // to the next row's setup.
        MediaController::resetSharedForTesting();
        FakeBridge bridge;
        if (row.bridge)
            withBridge(bridge);
        else
            withoutBridge();
        Settings::shared().setPreferredMediaSource(QString::fromUtf8(row.setting));
        players->running = row.running;
        // The fake players live through all rows and record every request, so the last row's
        // requests must go before this row's are counted.
        players->requests.clear();
        // Both players get an answer ready even when the row expects one of them not to be asked.
        // A player asked by mistake would then show up in the result.
        playerAnswers(S::Spotify, answer(QString::fromUtf8(row.spotifyState), QStringLiteral("S"), 1000));
        playerAnswers(S::Music, answer(QString::fromUtf8(row.musicState), QStringLiteral("M"), 1));

        MediaController &controller = media();
        scheduler->runDue();
        QList<MediaSource> asked;
        // Artwork requests are recorded in the same list, so only the queries are picked out. The
        // comparison below includes their order: Spotify is asked before Music.
        for (const PlayerRequest &request : players->requests) {
            if (request.kind == PlayerRequest::Kind::Query)
                asked << request.player;
        }
        EXPECT_EQ(asked, row.asked);
        EXPECT_EQ(controller.track() ? controller.track()->source.scripted : std::nullopt, row.shown);
    }
}

TEST_F(MediaControllerTest, ThePollRunsEveryTwoSecondsOnlyWhileAMusicViewIsWanted)
{
    Settings::shared().setPreferredMediaSource(QStringLiteral("spotify"));
    players->running = {MediaSource::Spotify};
    playerAnswers(MediaSource::Spotify, answer(QStringLiteral("playing"), QStringLiteral("S"), 1000, 3));
    MediaController &controller = media();
    scheduler->runDue();
    // The first query goes out as soon as due work runs, without waiting for a poll interval to
    // pass.
    EXPECT_EQ(scripts(PlayerRequest::Kind::Query).size(), 1);
    scheduler->advance(MediaController::kPollIntervalMs);
    EXPECT_EQ(scripts(PlayerRequest::Kind::Query).size(), 2);

    Settings::shared().setShowMusic(false);
    Settings::shared().setMusicLiveActivity(false);
    // Three intervals pass without a query. The item read last stays, so a view that is wanted
    // again has something to show straight away.
    scheduler->advance(MediaController::kPollIntervalMs * 3);
    EXPECT_EQ(scripts(PlayerRequest::Kind::Query).size(), 2);
    EXPECT_TRUE(controller.track()) << "nothing is cleared while no view wants the state";
}

TEST_F(MediaControllerTest, ANewItemResetsThePositionAndAnnouncesItselfOnlyWhenItStartsPlaying)
{
    Settings::shared().setPreferredMediaSource(QStringLiteral("spotify"));
    players->running = {MediaSource::Spotify};
    playerAnswers(MediaSource::Spotify, answer(QStringLiteral("playing"), QStringLiteral("Song"), 200000, 42));
    MediaController &controller = MediaController::shared();
    int announcements = 0;
    // The callback is set before any due work runs, so the first item's own announcement is
    // counted as well.
    controller.setOnTrackChange([&] { ++announcements; });
    scheduler->runDue();
    scheduler->runDue();
    ASSERT_TRUE(controller.track());
    EXPECT_EQ(controller.track()->title, QStringLiteral("Song"));
    // Spotify gives its length in milliseconds: 200000 becomes 200 seconds.
    EXPECT_DOUBLE_EQ(controller.track()->durationSeconds, 200);
    EXPECT_DOUBLE_EQ(controller.elapsed(), 42);
    EXPECT_EQ(announcements, 1);

    // The same item again, from the player's announcement: no reset, no announcement.
    players->push(spotifyPush(QStringLiteral("Playing"), QStringLiteral("Song")));
    EXPECT_DOUBLE_EQ(controller.elapsed(), 42);
    EXPECT_EQ(announcements, 1);

    // A new item that arrives paused takes the place of the old one and starts from 0, not from
    // the 42 of the song before, but it is not announced.
    players->push(spotifyPush(QStringLiteral("Paused"), QStringLiteral("Other")));
    EXPECT_DOUBLE_EQ(controller.elapsed(), 0);
    EXPECT_FALSE(controller.isPlaying());
    EXPECT_EQ(announcements, 1);
    // Only the playing state changes here. Announcements are tied to a new item that arrives
    // playing, so a later start of the same item stays quiet.
    players->push(spotifyPush(QStringLiteral("Playing"), QStringLiteral("Other")));
    EXPECT_TRUE(controller.isPlaying());
    EXPECT_EQ(announcements, 1) << "the paused item that starts playing is not new";
}

// A player that gives the poll no answer (none in time, an error) says nothing of its item: it
// stays as last read, playing or paused, until an answer says the player has stopped.
TEST_F(MediaControllerTest, APollThePlayerDoesNotAnswerKeepsTheItemAsLastRead)
{
    // Both states are tried, since a missing answer could wrongly be read as a pause, which would
    // show only in the playing round, or as a stop, which would show in both.
    for (const bool playing : {true, false}) {
        SCOPED_TRACE(playing ? "playing" : "paused");
        MediaController::resetSharedForTesting();
        Settings::shared().setPreferredMediaSource(QStringLiteral("spotify"));
        players->running = {MediaSource::Spotify};
        playerAnswers(MediaSource::Spotify,
            answer(playing ? QStringLiteral("playing") : QStringLiteral("paused"), QStringLiteral("Song"), 200000, 42));
        MediaController &controller = media();
        scheduler->runDue();
        scheduler->runDue();
        ASSERT_TRUE(controller.track());

        // The empty optional stands for a poll without an answer. It differs from the "off" answer
        // further down, which is a clear statement by the player.
        players->answers[{PlayerRequest::Kind::Query, MediaSource::Spotify}] = std::nullopt;
        scheduler->advance(MediaController::kPollIntervalMs * 3);
        ASSERT_TRUE(controller.track());
        EXPECT_EQ(controller.track()->title, QStringLiteral("Song"));
        EXPECT_EQ(controller.isPlaying(), playing);

        // The player still counts as running here, so it is the answer itself that clears the item
        // and not the player's absence.
        playerAnswers(MediaSource::Spotify, QStringLiteral("off\n"));
        scheduler->advance(MediaController::kPollIntervalMs);
        EXPECT_FALSE(controller.track());
    }
}

TEST_F(MediaControllerTest, OnePlayersPauseNeverDisturbsAnotherSourcePlaying)
{
    MediaController &controller = media();
    players->push(spotifyPush(QStringLiteral("Playing"), QStringLiteral("Spot")));
    ASSERT_EQ(controller.track()->source.scripted, MediaSource::Spotify);

    // Spotify's item is shown, so news from Music that it has paused or stopped concerns an item
    // nobody sees. Acting on it would take a playing song off the screen.
    players->push(musicPush(QStringLiteral("Paused"), QStringLiteral("Tune")));
    EXPECT_EQ(controller.track()->title, QStringLiteral("Spot"));
    players->push(musicPush(QStringLiteral("Stopped"), QString()));
    EXPECT_TRUE(controller.track());

    // A player that starts playing does take over, even while the other one's item still counts as
    // playing.
    players->push(musicPush(QStringLiteral("Playing"), QStringLiteral("Tune")));
    EXPECT_EQ(controller.track()->title, QStringLiteral("Tune"));
    EXPECT_EQ(controller.track()->source, TrackSource::player(MediaSource::Music));
    EXPECT_DOUBLE_EQ(controller.track()->durationSeconds, 180);

    // Music is the shown source from here on, so its own pushes count. A pause without a name and
    // a push without any details are too little to act on, while a stop needs no name and clears
    // the item.
    players->push(musicPush(QStringLiteral("Paused"), QString()));
    EXPECT_TRUE(controller.track()) << "an empty name with a pause changes nothing";
    players->push({QStringLiteral("com.apple.Music.playerInfo"), {}});
    EXPECT_TRUE(controller.track());
    players->push(musicPush(QStringLiteral("Stopped"), QString()));
    EXPECT_FALSE(controller.track());
    EXPECT_FALSE(controller.isPlaying());
}

TEST_F(MediaControllerTest, TheTickAdvancesAPlayingItemUpToItsEnd)
{
    Settings::shared().setPreferredMediaSource(QStringLiteral("spotify"));
    players->running = {MediaSource::Spotify};
    // The position starts 0.8 seconds before the end, so the second tick already runs into it.
    playerAnswers(MediaSource::Spotify, answer(QStringLiteral("playing"), QStringLiteral("Song"), 200000, 199.2));
    MediaController &controller = media();
    scheduler->runDue();
    ASSERT_DOUBLE_EQ(controller.elapsed(), 199.2);
    // No more polls: only the tick moves the position now.
    Settings::shared().setShowMusic(false);
    // A further poll would read 199.2 again and put the position back, which would hide what the
    // tick does.
    Settings::shared().setMusicLiveActivity(false);

    scheduler->advance(MediaController::kTickIntervalMs);
    EXPECT_DOUBLE_EQ(controller.elapsed(), 199.2) << "no view shows the position";
    controller.setNeedsProgress(true);
    scheduler->advance(MediaController::kTickIntervalMs);
    // One tick adds half a second: 199.2 + 0.5 = 199.7.
    EXPECT_DOUBLE_EQ(controller.elapsed(), 199.7);
    controller.setScrubbing(true);
    scheduler->advance(MediaController::kTickIntervalMs);
    EXPECT_DOUBLE_EQ(controller.elapsed(), 199.7) << "the tick stands still while the user drags";
    controller.setScrubbing(false);
    scheduler->advance(MediaController::kTickIntervalMs);
    // Another half second would make 200.2, beyond the length of 200, so the position is held at
    // the end. The tick after it leaves it there.
    EXPECT_DOUBLE_EQ(controller.elapsed(), 200);
    scheduler->advance(MediaController::kTickIntervalMs);
    EXPECT_DOUBLE_EQ(controller.elapsed(), 200);

    // A length of 0 stands for an item without a known end, such as a live stream. There is no end
    // to stop at, so its position is left as the player reported it.
    playerAnswers(MediaSource::Spotify, answer(QStringLiteral("playing"), QStringLiteral("Live"), 0, 5));
    // Polling was switched off above, so it needs a wanted view again before the new item can be
    // read. refresh() then asks without waiting for the next interval.
    Settings::shared().setShowMusic(true);
    controller.refresh();
    scheduler->runDue();
    ASSERT_EQ(controller.track()->title, QStringLiteral("Live"));
    // The poll is stopped again while the position is still wanted and the item still plays. Its
    // missing duration is the one reason left for the tick to stand still.
    Settings::shared().setShowMusic(false);
    scheduler->advance(MediaController::kTickIntervalMs * 2);
    EXPECT_DOUBLE_EQ(controller.elapsed(), 5) << "an item without a duration never ticks";
}

TEST_F(MediaControllerTest, TheTickWakesTheProgramOnlyWhileAPlayingPositionIsShown)
{
    Settings::shared().setPreferredMediaSource(QStringLiteral("spotify"));
    players->running = {MediaSource::Spotify};
    playerAnswers(MediaSource::Spotify, answer(QStringLiteral("playing"), QStringLiteral("Song"), 200000, 10));
    MediaController &controller = media();
    scheduler->runDue();
    // No polls; their timer is due a whole poll interval from now.
    Settings::shared().setShowMusic(false);
    Settings::shared().setMusicLiveActivity(false);
    // This lets the poll timer that was already pending run out. The next one is a whole interval
    // away, so anything due within a tick's time can only be the tick itself.
    scheduler->advance(MediaController::kPollIntervalMs);
    // A paused item would not tick either, so it has to be playing for the next check to say
    // something about the hidden position.
    ASSERT_TRUE(controller.isPlaying());
    // Looks at the timers and not at the position: a tick that woke the program and changed
    // nothing would go unnoticed in elapsed() but is found here.
    const auto ticking = [this] {
        return scheduler->hasPending()
            && scheduler->nextDueMs() <= scheduler->nowMs() + MediaController::kTickIntervalMs;
    };

    EXPECT_FALSE(ticking()) << "playing, only the closed notch's bars shown";
    controller.setNeedsProgress(true);
    EXPECT_TRUE(ticking());
    // The tick is started by the position being shown, not by the item changing: 10 + 0.5 = 10.5
    // after one interval.
    scheduler->advance(MediaController::kTickIntervalMs);
    EXPECT_DOUBLE_EQ(controller.elapsed(), 10.5) << "a tick as soon as the position is shown";
    controller.setNeedsProgress(false);
    EXPECT_FALSE(ticking());
    controller.setNeedsProgress(true);
    // The position is wanted again just above, so the pause alone has to stop the tick here. The
    // second preview plays, and there it is the preview itself that stops it.
    controller.applyPreview(controller.track().value(), QImage(), false, 20);
    EXPECT_FALSE(ticking()) << "paused";
    controller.applyPreview(controller.track().value(), QImage(), true, 20);
    EXPECT_FALSE(ticking()) << "a preview stands still";
    scheduler->advance(MediaController::kTickIntervalMs * 2);
    EXPECT_DOUBLE_EQ(controller.elapsed(), 20);
}

TEST_F(MediaControllerTest, TheTickMovesOnlyThePositionWithoutAnnouncingAChangeOfEverything)
{
    Settings::shared().setPreferredMediaSource(QStringLiteral("spotify"));
    players->running = {MediaSource::Spotify};
    playerAnswers(MediaSource::Spotify, answer(QStringLiteral("playing"), QStringLiteral("Song"), 200000, 10));
    MediaController &controller = media();
    scheduler->runDue();
    controller.setNeedsProgress(true);
    int announced = 0, moved = 0;
    // The signals are connected after the item has been read and the position is wanted, so those
    // changes are not in the counts.
    QObject::connect(&controller, &MediaController::willChange, [&] { ++announced; });
    QObject::connect(&controller, &MediaController::elapsedChanged, [&] { ++moved; });

    // Three ticks of half a second take the position from 10 to 11.5. Each sends the narrow
    // elapsedChanged, and willChange, which speaks for the whole state, stays silent.
    scheduler->advance(MediaController::kTickIntervalMs * 3);
    EXPECT_DOUBLE_EQ(controller.elapsed(), 11.5);
    EXPECT_EQ(moved, 3);
    EXPECT_EQ(announced, 0) << "every view would redraw at each tick";
}

TEST_F(MediaControllerTest, BridgeLinesSetTheStateWhileTheSettingIsSystem)
{
    FakeBridge bridge;
    withBridge(bridge);
    // The bridge names only a process id. This entry lets the id 77 in the lines below be turned
    // into an application's identifier and display name.
    players->applications.insert(77, {QStringLiteral("firefox"), QStringLiteral("Firefox")});
    MediaController &controller = media();
    ASSERT_TRUE(SystemTunewire::shared().isAvailable());
    const auto emitLine
        = [](const QByteArray &line) { SystemTunewire::shared().send(FakeBridge::emitCommand(line + '\n')); };
    const QByteArray artwork = png(Qt::red).toBase64();
    // In a raw string the \n stays two characters, so the bridge line remains a single line and
    // JSON turns it into a line break within the title. That break and the two spaces after it
    // must come out as one space.
    emitLine(R"({"type":"nowPlaying","title":"Video\n  Title","artist":"A","album":"","duration":300.000,)"
             R"("elapsed":30.000,"playing":true,"pid":77,"artwork":")"
        + artwork + "\"}");
    ASSERT_TRUE(waitUntil([&] { return controller.track().has_value(); }));
    EXPECT_EQ(controller.track()->title, QStringLiteral("Video Title"));
    // The last field is empty because Firefox is not one of the players that can be asked by
    // script.
    EXPECT_EQ(
        controller.track()->source, (TrackSource {QStringLiteral("firefox"), QStringLiteral("Firefox"), std::nullopt}));
    EXPECT_TRUE(controller.isPlaying());
    EXPECT_DOUBLE_EQ(controller.elapsed(), 30);
    // The cover can arrive after the track itself, so it gets a wait of its own.
    EXPECT_TRUE(waitUntil([&] { return controller.artwork().pixelColor(0, 0) == QColor(Qt::red); }));
    const QColor accent = controller.rawAccent();
    EXPECT_NE(accent, MediaController::kInitialAccent);

    controller.setScrubbing(true);
    // This still counts as the same item, though the title comes with its space already tidied and
    // the duration is left out. The pause is taken over, the position of 99 is not, and the
    // unreadable artwork is passed over.
    emitLine(R"({"title":"Video Title","artist":"A","elapsed":99.0,"playing":false,"pid":77,"artwork":"%%%"})");
    ASSERT_TRUE(waitUntil([&] { return !controller.isPlaying(); }));
    EXPECT_DOUBLE_EQ(controller.elapsed(), 30) << "scrubbing keeps the position";
    EXPECT_EQ(controller.artwork().pixelColor(0, 0), QColor(Qt::red)) << "undecodable artwork keeps the picture";
    // The line gives 12 seconds, but a drag is under way, so that position is not taken. The old
    // 30 belongs to another item and cannot stay either, which leaves 0.
    emitLine(R"({"title":"Next","elapsed":12.0,"playing":true,"pid":77})");
    ASSERT_TRUE(waitUntil([&] { return controller.track()->title == QStringLiteral("Next"); }));
    EXPECT_DOUBLE_EQ(controller.elapsed(), 0) << "a new item still starts from 0 while scrubbing";
    EXPECT_TRUE(controller.artwork().isNull()) << "a new item without art shows no cover, not the last one's";

    controller.setScrubbing(false);
    // An "empty" line is the bridge saying that nothing plays. It clears the item, the picture and
    // the position, but not the accent.
    emitLine(R"({"type":"nowPlaying","empty":true})");
    ASSERT_TRUE(waitUntil([&] { return !controller.track(); }));
    EXPECT_FALSE(controller.isPlaying());
    EXPECT_TRUE(controller.artwork().isNull());
    EXPECT_EQ(controller.rawAccent(), accent) << "clearing keeps the accent";
    EXPECT_DOUBLE_EQ(controller.elapsed(), 0);

    Settings::shared().setPreferredMediaSource(QStringLiteral("auto"));
    emitLine(R"({"title":"Ignored","playing":true})");
    Settings::shared().setPreferredMediaSource(QStringLiteral("system"));
    emitLine(R"({"title":"Shown","playing":false})");
    ASSERT_TRUE(waitUntil([&] { return controller.track().has_value(); }));
    EXPECT_EQ(controller.track()->title, QStringLiteral("Shown"));
    // A line without a process id leads to no application, so the source gets this general name.
    EXPECT_EQ(controller.track()->source.displayName, QStringLiteral("Now Playing"));
}

TEST_F(MediaControllerTest, PreviewShowsFixedStateAndStopsTheTimers)
{
    MediaController &controller = media();
    int announcements = 0;
    controller.setOnTrackChange([&] { ++announcements; });
    Track track;
    track.title = QStringLiteral("Preview");
    track.durationSeconds = 100;
    // With the position wanted and a playing item of known length the tick would normally run, so
    // a position that stays at 10 shows that the preview stopped it.
    controller.setNeedsProgress(true);
    controller.applyPreview(track, QImage(), true, 10);
    EXPECT_EQ(controller.track(), track);
    EXPECT_TRUE(controller.isPlaying());
    // A preview with a null image gives no picture to take a colour from, so the accent remains
    // the initial one.
    EXPECT_EQ(controller.rawAccent(), MediaController::kInitialAccent);
    scheduler->advance(MediaController::kPollIntervalMs * 2);
    EXPECT_DOUBLE_EQ(controller.elapsed(), 10);
    EXPECT_EQ(announcements, 0);
    // No due work ran before the preview was applied, so even the very first poll must have been
    // called off.
    EXPECT_TRUE(scripts(PlayerRequest::Kind::Query).isEmpty());
}

TEST_F(MediaControllerTest, TheSameItemFromTheBridgeAndSpotifysSignalsIsPublishedOnce)
{
    // The bridge writes three decimals; Spotify's signal gives the length to the microsecond.
    FakeBridge bridge;
    withBridge(bridge);
    // The identifier is Spotify's own, so the bridge's item gets the same source as one announced
    // by the player. With different sources the two would count as different items and replace
    // each other in turn.
    players->applications.insert(77, {QStringLiteral("com.spotify.client"), QStringLiteral("Spotify")});
    Settings::shared().setPreferredMediaSource(QStringLiteral("system"));
    MediaController &controller = media();
    ASSERT_TRUE(SystemTunewire::shared().isAvailable());
    int published = 0;
    QObject::connect(&controller, &MediaController::trackChanged, [&] { ++published; });
    PlayerPush push = spotifyPush(QStringLiteral("Playing"), QStringLiteral("Song"));
    // The signal's length is in milliseconds: 200123.456 is 200.123456 seconds, against 200.123
    // from the bridge. Compared exactly, every switch between the two would look like a change.
    push.userInfo.insert(QStringLiteral("Duration"), 200123.456);
    // Each line carries another position, 1 to 3, and the wait watches for it. That makes sure the
    // line has been applied before the signal follows, so both really alternate.
    for (int line = 1; line <= 3; ++line) {
        SystemTunewire::shared().send(
            FakeBridge::emitCommand(R"({"title":"Song","artist":"Artist","album":"Album","duration":200.123,"elapsed":)"
                + QByteArray::number(line) + R"(.0,"playing":true,"pid":77})" + '\n'));
        ASSERT_TRUE(waitUntil([&] { return controller.elapsed() == line; })) << line;
        players->push(push);
    }
    EXPECT_EQ(published, 1);
    EXPECT_EQ(controller.track()->source, TrackSource::player(MediaSource::Spotify));

    // A real change of length still shows.
    push.userInfo.insert(QStringLiteral("Duration"), 200124.5);
    players->push(push);
    EXPECT_EQ(published, 2);
}

TEST(TrackEquality, DurationsCountToTheMillisecond)
{
    // Half a millisecond apart, 200.123 and 200.1225, still counts as equal; 1.5 milliseconds
    // apart, 200.123 and 200.1245, does not. The rows with 0 show that an unknown length equals
    // itself but not a very short one.
    const struct
    {
        double a, b;
        bool same;
    } cases[] = {
        {200.123, 200.123456, true},
        {200.123, 200.1225, true},
        {0, 0, true},
        {200.123, 200.1245, false},
        {200, 201, false},
        {0, 0.002, false},
    };
    for (const auto &c : cases) {
        Track a;
        a.durationSeconds = c.a;
        // The second track is a copy, so nothing but the duration can make the two differ.
        Track b = a;
        b.durationSeconds = c.b;
        EXPECT_EQ(a == b, c.same) << c.a << " " << c.b;
    }
}

TEST_F(MediaControllerTest, ReturningToTheSystemSourceAsksTheBridgeForEverythingAfresh)
{
    FakeBridge bridge;
    withBridge(bridge);
    // The result is not needed. The call brings the controller into being, so that it is there to
    // react to the changes of setting below.
    media();
    ASSERT_TRUE(SystemTunewire::shared().isAvailable());
    // Of these five settings only the step from "spotify" back to "system" may send a request.
    // Choosing "system" while it is already chosen sends nothing, and neither does moving between
    // the other sources.
    Settings::shared().setPreferredMediaSource(QStringLiteral("system"));
    Settings::shared().setPreferredMediaSource(QStringLiteral("auto"));
    Settings::shared().setPreferredMediaSource(QStringLiteral("spotify"));
    Settings::shared().setPreferredMediaSource(QStringLiteral("system"));
    Settings::shared().setPreferredMediaSource(QStringLiteral("system"));
    // The bridge receives commands in the order they were sent. Once the marker is there, any
    // refresh sent before it has arrived too, so the whole list can be compared, including that
    // there is no second one.
    SystemTunewire::shared().send(QStringLiteral("marker"));
    ASSERT_TRUE(waitUntil([&] { return bridge.commands().contains(QStringLiteral("marker")); }));
    EXPECT_EQ(bridge.commands(), (QStringList {QStringLiteral("refresh"), QStringLiteral("marker")}))
        << "once, when the source became the system's again";
}

TEST_F(MediaControllerTest, BridgeLinesWaitInOrderWhileTheApplicationBehindThemIsFoundOut)
{
    FakeBridge bridge;
    withBridge(bridge);
    players->applications.insert(77, {QStringLiteral("firefox"), QStringLiteral("Firefox")});
    players->holdLookups = true;
    MediaController &controller = media();
    QStringList announced;
    // The title is noted at the moment of the announcement, so the list shows the order in which
    // the items were applied and that neither was skipped.
    controller.setOnTrackChange([&] { announced << controller.track()->title; });
    // One chunk, so both lines are read before the first look-up is answered.
    SystemTunewire::shared().send(FakeBridge::emitCommand(R"({"title":"First","playing":true,"pid":77})"
                                                          "\n"
                                                          R"({"title":"Second","playing":true,"pid":77})"
                                                          "\n"));
    // Two lines were read but only one look-up is open: the second line's is not started until the
    // first is finished. Two at once could be answered in the wrong order and leave the older item
    // showing.
    ASSERT_TRUE(waitUntil([&] { return players->heldLookupCount() == 1; }));
    EXPECT_FALSE(controller.track()) << "no item is shown under a source that is not known yet";

    // Releasing answers the look-ups held at that moment and applies the line straight away, so no
    // wait is needed before the checks. The second line then starts its own look-up, which is held
    // in turn.
    players->releaseLookups();
    ASSERT_TRUE(controller.track());
    EXPECT_EQ(controller.track()->title, QStringLiteral("First"));
    EXPECT_EQ(controller.track()->source.displayName, QStringLiteral("Firefox"));
    EXPECT_EQ(players->heldLookupCount(), 1) << "the second line waits for its own answer";
    // Holding is switched off before the second release, so no further look-up is kept back.
    players->holdLookups = false;
    players->releaseLookups();
    EXPECT_EQ(controller.track()->title, QStringLiteral("Second"));
    EXPECT_EQ(announced, (QStringList {QStringLiteral("First"), QStringLiteral("Second")}));
}

TEST_F(MediaControllerTest, TheRenderFixturePlaysItsTrackAndTheSameTrackFromThePlayerIsNoChange)
{
    MediaController &controller = media();
    int announcements = 0;
    controller.setOnTrackChange([&] { ++announcements; });
    // The fixture shows a playing item without announcing it; the count that is still 0 further
    // down covers this call as well.
    controller.applyFixture();
    EXPECT_EQ(controller.track(), MediaController::fixtureTrack());
    EXPECT_TRUE(controller.isPlaying());
    EXPECT_DOUBLE_EQ(controller.elapsed(), 47);
    EXPECT_EQ(controller.artwork().size(), QSize(300, 300));

    // Builds the push by hand because title, album, artist and length must all match the fixture's
    // track. The 267000 milliseconds stand for 267 seconds.
    const auto playing = [](const char *title, const char *album, const char *artist) {
        return PlayerPush {QStringLiteral("com.spotify.client.PlaybackStateChanged"),
            {{QStringLiteral("Player State"), QStringLiteral("Playing")},
                {QStringLiteral("Name"), QString::fromUtf8(title)}, {QStringLiteral("Album"), QString::fromUtf8(album)},
                {QStringLiteral("Artist"), QString::fromUtf8(artist)}, {QStringLiteral("Duration"), 267000}}};
    };
    // The player reports exactly the track that is already shown, so there is no new item and no
    // announcement, even after a poll interval has passed.
    players->push(playing("Euphoria", "Euphoria", "Lumen Drive"));
    scheduler->advance(MediaController::kPollIntervalMs);
    EXPECT_EQ(announcements, 0);
    // A different title alone makes a new item. Its announcement shows that the fixture, unlike a
    // preview, does not have to hold still.
    players->push(playing("Another", "Euphoria", "Lumen Drive"));
    scheduler->advance(MediaController::kPollIntervalMs);
    EXPECT_EQ(announcements, 1) << "the player is still heard";
}

TEST_F(MediaControllerTest, TheFixtureArtworkKeepsItsDiscInPlaceAtBothSizes)
{
    for (const QSize size : {QSize(300, 300), QSize(1280, 720)}) {
        const QImage art = MediaController::fixtureArtwork(size.width(), size.height());
        ASSERT_EQ(art.size(), size);
        // The disc is centred at (150, 150) measured up from the bottom left.
        const int y = size.height() - 150;
        // Three points on one row find the disc: dark in the centre, bright 40 pixels to the
        // right, and no longer bright at 80. A disc that moved or grew with the picture's size
        // would miss at least one of them.
        EXPECT_LT(art.pixelColor(150, y).lightness(), 60) << "the hole";
        EXPECT_GT(art.pixelColor(150 + 40, y).lightness(), 200) << "the disc";
        EXPECT_LT(art.pixelColor(150 + 80, y).lightness(), 200) << "the gradient";
    }
    const QImage square = MediaController::fixtureArtwork(300, 300);
    // The two points lie just inside opposite corners, so the red has to fall along the diagonal.
    // A gradient drawn upside down or mirrored would be noticed here.
    EXPECT_GT(square.pixelColor(2, 2).red(), square.pixelColor(297, 297).red()) << "warm at the top left";

    MediaController &controller = media();
    // The wide fixture has its own track, picture size and position, so each is checked against
    // values that differ from those of the square one.
    controller.applyWideFixture();
    EXPECT_EQ(controller.track(), MediaController::wideFixtureTrack());
    EXPECT_EQ(controller.artwork().size(), QSize(1280, 720));
    EXPECT_DOUBLE_EQ(controller.elapsed(), 3);
}
