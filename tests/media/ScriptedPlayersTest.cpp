// The player scripts and how their answers and announcements are read; the answers are
// the scripts' own output format (fields joined by U+001F, or "off").
#include "services/ScriptedPlayers.h"
#include "platform/Platform.h"
#include "support/FakeScriptedPlayer.h"

#include <QtNumeric>
#include <gtest/gtest.h>

namespace {

// Builds an answer as a player script would print it, with U+001F between the texts. Several cases
// put a line feed on the last text, so it closes the whole answer: "12.25\n" as the sixth field
// must still read as 12.25.
QString fields(std::initializer_list<const char *> list)
{
    QStringList texts;
    for (const char *text : list)
        texts << QString::fromUtf8(text);
    return texts.join(QChar(0x1F));
}

// Each test gets a fresh fake player. The platform object is shared by the whole process, so the
// destructor clears it again; otherwise a later test would run with this one's player still
// installed.
class ScriptedPlayersTest : public ::testing::Test
{
protected:
    ScriptedPlayersTest() { Platform::shared().install<ScriptedPlayer>(std::make_unique<FakeScriptedPlayer>()); }
    ~ScriptedPlayersTest() override { Platform::shared().clear(); }
};

} // namespace

TEST_F(ScriptedPlayersTest, QueryScriptAsksThePlayerForItsEightFieldsWithItsOwnWords)
{
    const QStringList spotify = ScriptedPlayers::queryScript(MediaSource::Spotify).split(QLatin1Char('\n'));
    // Splitting at line feeds gives one more element than there are line feeds, so 19 elements
    // stand for 18 of them. A line feed at the end would show up as a twentieth, empty element.
    // The assertion also protects the fixed indexes below.
    ASSERT_EQ(spotify.size(), 19);
    EXPECT_EQ(spotify[0], QStringLiteral("if application \"Spotify\" is running then"));
    // The order in this list is the contract with parseQuery, which gets bare texts without names:
    // state, title, artist, album, duration, position, shuffle, repeat. Moving a field here
    // without moving it in the parser would put values in the wrong places.
    EXPECT_EQ(spotify[7],
        QStringLiteral(
            "            set fields to {playerState, (name of theTrack) as text, (artist of theTrack) as text, "
            "(album of theTrack) as text, (duration of theTrack) as text, (player position) as text, "
            "(shuffling) as text, (repeating) as text}"));
    EXPECT_EQ(spotify[18], QStringLiteral("end if")) << "no line feed after the last line";
    EXPECT_FALSE(ScriptedPlayers::queryScript(MediaSource::Spotify).endsWith(QLatin1Char('\n')));

    const QString music = ScriptedPlayers::queryScript(MediaSource::Music);
    // Music names its two modes differently from Spotify: "shuffle enabled" and "song repeat" in
    // place of "shuffling" and "repeating". Only the end of the list is compared, since that is
    // where the words differ.
    EXPECT_TRUE(music.contains(QStringLiteral("(shuffle enabled) as text, (song repeat) as text}")));
    EXPECT_TRUE(
        music.startsWith(QStringLiteral("if application \"Music\" is running then\n    tell application \"Music\"")));
}

TEST_F(ScriptedPlayersTest, CommandScriptsCarryEachPlayersWords)
{
    // Holds a built request and the bare command expected in it. The player's name is not repeated
    // here, because the check takes it from the request itself.
    struct Case
    {
        PlayerRequest request;
        QString command;
    };
    // The players differ in more than their names. Going back is "previous track" for Spotify but
    // "back track" for Music, and repeat is a true or false value for Spotify but a word, "all" or
    // "off", for Music. A whole position keeps its decimal, so 120 is written as 120.0.
    const Case cases[] = {
        {ScriptedPlayers::playPauseRequest(MediaSource::Spotify), QStringLiteral("playpause")},
        {ScriptedPlayers::nextTrackRequest(MediaSource::Music), QStringLiteral("next track")},
        {ScriptedPlayers::previousTrackRequest(MediaSource::Spotify), QStringLiteral("previous track")},
        {ScriptedPlayers::previousTrackRequest(MediaSource::Music), QStringLiteral("back track")},
        {ScriptedPlayers::shuffleRequest(MediaSource::Music, true), QStringLiteral("set shuffle enabled to true")},
        {ScriptedPlayers::repeatRequest(MediaSource::Music, true), QStringLiteral("set song repeat to all")},
        {ScriptedPlayers::repeatRequest(MediaSource::Music, false), QStringLiteral("set song repeat to off")},
        {ScriptedPlayers::repeatRequest(MediaSource::Spotify, true), QStringLiteral("set repeating to true")},
        {ScriptedPlayers::seekRequest(MediaSource::Spotify, 120), QStringLiteral("set player position to 120.0")},
        {ScriptedPlayers::seekRequest(MediaSource::Music, 93.5), QStringLiteral("set player position to 93.5")},
    };
    for (const Case &c : cases) {
        const QString name = ScriptedPlayers::applicationName(c.request.player);
        // The "is running" test around the command matters because a bare tell would launch a
        // player that is closed. Both places of %1 receive the name. Passing name and command in
        // one arg call fills them in a single pass, so text inside the name is not taken for a
        // placeholder.
        EXPECT_EQ(c.request.script,
            QStringLiteral("if application \"%1\" is running then\n    tell application \"%1\" to %2\nend if")
                .arg(name, c.command));
        EXPECT_EQ(c.request.kind, PlayerRequest::Kind::Command);
    }
}

TEST_F(ScriptedPlayersTest, MusicArtworkScriptWritesIntoTheFileItIsGiven)
{
    const PlayerRequest request = ScriptedPlayers::artworkRequest(MediaSource::Music, QStringLiteral("/run/x/art-1"));
    // The path travels twice, in the request for the caller and inside the script text, and both
    // must name the same file.
    EXPECT_EQ(request.artworkPath, QStringLiteral("/run/x/art-1"));
    const QStringList lines = request.script.split(QLatin1Char('\n'));
    // Guards the indexes 9 and 19 below. As with the query script, a line feed after the last line
    // would make the count 21.
    ASSERT_EQ(lines.size(), 20);
    EXPECT_EQ(lines[9],
        QStringLiteral("    set fileRef to open for access (POSIX file \"/run/x/art-1\") with write permission"));
    // The script ends by returning the path it was given, so its answer names the file that holds
    // the picture.
    EXPECT_EQ(lines[19], QStringLiteral("return \"/run/x/art-1\""));
    // Spotify answers with the address of its artwork instead of writing a file, which is why an
    // empty path is enough for it.
    EXPECT_EQ(ScriptedPlayers::artworkRequest(MediaSource::Spotify, QString()).script.split(QLatin1Char('\n'))[3],
        QStringLiteral("            return artwork url of current track"));
}

TEST_F(ScriptedPlayersTest, QueryAnswersBecomeItemsOrNothing)
{
    // One answer with what parseQuery should make of it. An empty track means that no item at all
    // is expected, and then the remaining fields are not compared.
    struct Case
    {
        const char *what;
        MediaSource player;
        std::optional<QString> answer;
        std::optional<Track> track;
        bool playing = false;
        double position = 0;
        std::optional<bool> shuffle;
        std::optional<bool> repeat;
    };
    // Builds the expected track. Artist and album are the same in all cases, so a row only has to
    // state the title, the duration and the player.
    const auto item = [](MediaSource player, const char *title, double duration) {
        Track track;
        track.title = QString::fromUtf8(title);
        track.artist = QStringLiteral("Artist");
        track.album = QStringLiteral("Album");
        track.durationSeconds = duration;
        track.source = TrackSource::player(player);
        return track;
    };
    // Six fields are the least that make an item; five give nothing, and with six both modes stay
    // unknown rather than off. Music's duration is taken as seconds (201.5 stays 201.5), Spotify's
    // is divided by 1000 (200000 becomes 200). Numbers that cannot be read or are not finite
    // become 0 without losing the item: "12,5" has a comma, and 1e400 lies beyond the range of a
    // double, which ends near 1.8e308.
    const Case cases[] = {
        {"no answer", MediaSource::Spotify, std::nullopt, std::nullopt, false, 0, std::nullopt, std::nullopt},
        {"off with a line feed", MediaSource::Spotify, QStringLiteral("off\n"), std::nullopt, false, 0, std::nullopt,
            std::nullopt},
        {"five fields", MediaSource::Music, fields({"playing", "T", "Artist", "Album", "3"}), std::nullopt, false, 0,
            std::nullopt, std::nullopt},
        {"six fields keep the modes unknown", MediaSource::Music,
            fields({"paused", "Song", "Artist", "Album", "201.5", "12.25\n"}), item(MediaSource::Music, "Song", 201.5),
            false, 12.25, std::nullopt, std::nullopt},
        {"Spotify durations are milliseconds", MediaSource::Spotify,
            fields({"playing", "Song", "Artist", "Album", "200000", "3", "true", "false\n"}),
            item(MediaSource::Spotify, "Song", 200), true, 3, true, false},
        {"a comma decimal position reads as 0", MediaSource::Music,
            fields({"playing", "Song", "Artist", "Album", "10", "12,5", "false", "all\n"}),
            item(MediaSource::Music, "Song", 10), true, 0, false, true},
        {"a duration that is not a number reads as 0", MediaSource::Music,
            fields({"playing", "Song", "Artist", "Album", "missing value", "1", "false", "off\n"}),
            item(MediaSource::Music, "Song", 0), true, 1, false, false},
        {"a duration or position past every number reads as 0", MediaSource::Music,
            fields({"playing", "Song", "Artist", "Album", "inf", "1e400", "false", "off\n"}),
            item(MediaSource::Music, "Song", 0), true, 0, false, false},
        {"a duration that is nan reads as 0", MediaSource::Spotify,
            fields({"paused", "Song", "Artist", "Album", "nan", "-nan\n"}), item(MediaSource::Spotify, "Song", 0),
            false, 0, std::nullopt, std::nullopt},
        {"line breaks in a title", MediaSource::Music,
            fields({"playing", "Two\nLines  Here", "Artist", "Album", "1", "0", "false", "one\n"}),
            item(MediaSource::Music, "Two Lines Here", 1), true, 0, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = ScriptedPlayers::parseQuery(c.player, c.answer);
        // Has to be an assertion, because the lines below dereference both optionals. Once it
        // holds, the two are either both filled or both empty, so testing the result alone is
        // enough to skip the empty cases.
        ASSERT_EQ(result.has_value(), c.track.has_value());
        if (!result)
            continue;
        EXPECT_EQ(result->track, *c.track);
        EXPECT_EQ(result->playing, c.playing);
        EXPECT_DOUBLE_EQ(result->positionSeconds, c.position);
        // Compares the optionals themselves, so an unknown mode and one that is off count as
        // different. The six-field case depends on this.
        EXPECT_EQ(result->shuffle, c.shuffle);
        EXPECT_EQ(result->repeat, c.repeat);
    }
}

TEST_F(ScriptedPlayersTest, RepeatWordsFollowEachPlayer)
{
    struct Case
    {
        MediaSource player;
        const char *text;
        bool on;
    };
    // For Music "all" and "one" both mean on, while "off" and an empty text mean off; " OFF\n"
    // shows that case and surrounding blanks do not matter. Spotify answers with true or false, so
    // Music's word "all" does not switch it on.
    const Case cases[] = {
        {MediaSource::Music, "all", true},
        {MediaSource::Music, "one", true},
        {MediaSource::Music, " OFF\n", false},
        {MediaSource::Music, "", false},
        {MediaSource::Spotify, "true\n", true},
        {MediaSource::Spotify, "false", false},
        {MediaSource::Spotify, "all", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScriptedPlayers::repeatIsOn(c.player, QString::fromUtf8(c.text)), c.on) << c.text;
}

TEST_F(ScriptedPlayersTest, AnnouncementsAreReadByKeyAndType)
{
    // A known announcement name is not enough: without any entries there is nothing to read, and
    // the result is empty.
    EXPECT_FALSE(ScriptedPlayers::readPush({QStringLiteral("com.apple.Music.playerInfo"), {}}));

    // The state comes back in lower case and the title on one line, so " A\nB " becomes "A B".
    // Total Time is in milliseconds here even for Music, 185000 giving 185, whereas Music's query
    // answer carries seconds. The two readers must therefore not share one conversion per player.
    const auto music = ScriptedPlayers::readPush({QStringLiteral("com.apple.Music.playerInfo"),
        {{QStringLiteral("Player State"), QStringLiteral("Playing")},
            {QStringLiteral("Name"), QStringLiteral(" A\nB ")}, {QStringLiteral("Artist"), 42},
            {QStringLiteral("Total Time"), 185000},
            {QStringLiteral("Artwork URL"), QStringLiteral("https://example.org/a.png")}}});
    ASSERT_TRUE(music);
    EXPECT_EQ(music->player, MediaSource::Music);
    EXPECT_EQ(music->state, QStringLiteral("playing"));
    EXPECT_EQ(music->track.title, QStringLiteral("A B"));
    EXPECT_EQ(music->track.artist, QString()) << "a number where text belongs counts as missing";
    EXPECT_DOUBLE_EQ(music->track.durationSeconds, 185);
    EXPECT_EQ(music->track.source, TrackSource::player(MediaSource::Music));
    EXPECT_EQ(music->artworkUrl, QStringLiteral("https://example.org/a.png"));

    // Both lengths are present on purpose: 1500.0 gives 1.5 seconds, while Total Time would have
    // given 9. The announcement has no state or title, yet it is still read, with an empty state.
    const auto spotify = ScriptedPlayers::readPush({QStringLiteral("com.spotify.client.PlaybackStateChanged"),
        {{QStringLiteral("Duration"), 1500.0}, {QStringLiteral("Total Time"), 9000}}});
    ASSERT_TRUE(spotify);
    EXPECT_EQ(spotify->player, MediaSource::Spotify);
    EXPECT_EQ(spotify->state, QString());
    EXPECT_DOUBLE_EQ(spotify->track.durationSeconds, 1.5) << "Duration wins over Total Time";

    // Neither key holds a finite number, so the length must end up as 0. The comparison below
    // would also catch a NaN that slipped through, since NaN equals nothing, not even itself.
    const auto endless = ScriptedPlayers::readPush({QStringLiteral("com.spotify.client.PlaybackStateChanged"),
        {{QStringLiteral("Duration"), qQNaN()}, {QStringLiteral("Total Time"), qInf()}}});
    ASSERT_TRUE(endless);
    EXPECT_DOUBLE_EQ(endless->track.durationSeconds, 0) << "a duration that is no number is missing";
}

TEST_F(ScriptedPlayersTest, OneLineJoinsWordsWithSingleSpaces)
{
    const std::pair<const char *, const char *> cases[] = {
        {"a  b", "a b"},
        {"\n a\tb \r\n c \n", "a b c"},
        {"   \n\t", ""},
        {"a\u2028b\u00a0c", "a b c"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(Track::oneLine(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST_F(ScriptedPlayersTest, IdentityJoinsBundleTitleAlbumAndArtist)
{
    Track track;
    track.title = QStringLiteral("T");
    track.album = QStringLiteral("Al");
    track.artist = QStringLiteral("Ar");
    track.durationSeconds = 12;
    track.source = TrackSource::player(MediaSource::Spotify);
    // The order is bundle, title, album, artist, with the album before the artist. The short
    // values "Al" and "Ar" make a swap of the two visible.
    EXPECT_EQ(track.identity(), QStringLiteral("com.spotify.client|T|Al|Ar"));
    // Duration and display name stay out of the identity, so a track whose length changes from 12
    // to 99 is still the same track.
    Track other = track;
    other.durationSeconds = 99;
    other.source.displayName = QStringLiteral("Other");
    EXPECT_EQ(other.identity(), track.identity());
}

TEST_F(ScriptedPlayersTest, BridgeSourcesComeFromTheApplicationBehindTheProcess)
{
    struct Case
    {
        std::optional<RunningApplication> application;
        TrackSource source;
    };
    // The bundle identifier decides whether a source is also one of the scripted players:
    // Spotify's maps to its MediaSource, Firefox's to none. An application without any names and
    // no application at all give the same source, with an empty bundle and the title "Now
    // Playing".
    const Case cases[] = {
        {RunningApplication {QStringLiteral("com.spotify.client"), QStringLiteral("Spotify")},
            {QStringLiteral("com.spotify.client"), QStringLiteral("Spotify"), MediaSource::Spotify}},
        {RunningApplication {QStringLiteral("firefox"), QStringLiteral("Firefox")},
            {QStringLiteral("firefox"), QStringLiteral("Firefox"), std::nullopt}},
        {RunningApplication {QString(), QString()}, {QString(), QStringLiteral("Now Playing"), std::nullopt}},
        {std::nullopt, {QString(), QStringLiteral("Now Playing"), std::nullopt}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TrackSource::system(c.application), c.source) << c.source.displayName.toStdString();
}
