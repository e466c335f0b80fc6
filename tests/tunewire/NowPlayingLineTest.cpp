// What the bridge writes: the empty form, the full form in key order with fixed
// three-decimal numbers whatever the locale, the string escapes, and long texts cut.
#include "BridgeFixture.h"

#include <QJsonDocument>

namespace {

using NowPlayingLine = BridgeFixture;

// With nothing on the bus, one line is written at start and nothing after it. The count of 34
// covers the braces and what stands between them, so lines() hands out each line without its line
// break.
TEST_F(NowPlayingLine, NoPlayerGivesExactlyTheEmptyForm)
{
    auto bridge = startBridge();
    ASSERT_EQ(bridge->lines().size(), 1);
    EXPECT_EQ(bridge->lines().first().toStdString(), R"({"type":"nowPlaying","empty":true})");
    EXPECT_EQ(bridge->lines().first().size(), 34);
    EXPECT_TRUE(bridge->unfinishedOutput().isEmpty());
}

// The player has a track and is playing, so its bus name is the one reason left for not showing
// it. The proxy object has to live until the bridge has written its line.
TEST_F(NowPlayingLine, PlayerctldIsNotAPlayerOfItsOwn)
{
    auto proxy = startPlayer(QStringLiteral("playerctld"), playing(track(QStringLiteral("Mirrored"))));
    auto bridge = startBridge();
    EXPECT_EQ(bridge->lastLine().toStdString(), R"({"type":"nowPlaying","empty":true})");
}

TEST_F(NowPlayingLine, PlayerWithoutATrackGivesTheEmptyForm)
{
    // MPRIS sets this path aside to mean that no track is current. The metadata is therefore not
    // empty, and the bridge has to look at the value of the id to tell.
    const QJsonObject noTrack {
        {QStringLiteral("mpris:trackid"), QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack")}};
    auto player = startPlayer(QStringLiteral("idle"),
        {{QStringLiteral("status"), QStringLiteral("Stopped")}, {QStringLiteral("metadata"), noTrack}});
    auto bridge = startBridge();
    EXPECT_EQ(bridge->lastLine().toStdString(), R"({"type":"nowPlaying","empty":true})");
}

// The parameter is the locale that the bridge process is started with, so each TEST_P below runs
// once under the inherited locale and once under one with a decimal comma.
class FullLine : public BridgeFixture, public ::testing::WithParamInterface<BridgeProcess::Locale>
{
};

TEST_P(FullLine, HoldsEveryKeyInOrderWithThreeDecimals)
{
    // MPRIS times are microseconds: 643210000 becomes 643.210, and the position 93456789 is
    // 93.456789 s, rounded to 93.457.
    const QJsonObject metadata = track(QStringLiteral("Blue Train"),
        {{QStringLiteral("xesam:artist"), QJsonArray {QStringLiteral("John Coltrane"), QStringLiteral("Lee Morgan")}},
            {QStringLiteral("xesam:album"), QStringLiteral("Blue Train")},
            {QStringLiteral("mpris:length"), 643210000.0}});
    auto player = startPlayer(QStringLiteral("jazz"), playing(metadata, 93456789));
    auto bridge = startBridge(GetParam());

    // The process id is known once the player runs, so it is joined on at the end. Comparing the
    // whole line also pins the key order and the absence of spaces.
    const QByteArray expected = R"({"type":"nowPlaying","title":"Blue Train","artist":"John Coltrane, Lee Morgan",)"
                                R"("album":"Blue Train","duration":643.210,"elapsed":93.457,"playing":true,"pid":)"
        + QByteArray::number(player->pid()) + "}";
    ASSERT_EQ(bridge->lines().size(), 1);
    EXPECT_EQ(bridge->lines().first().toStdString(), expected.toStdString());
    // If the comma locale did not take effect, the comparison above would pass without testing
    // anything, so the bridge process has to report its decimal point.
    if (GetParam() == BridgeProcess::Locale::CommaDecimal) {
        EXPECT_TRUE(bridge->standardError().contains("comma-locale: decimal point \",\""))
            << "the locale did not apply";
    }
}

// The other direction: 93.5 seconds from the command become 93500000 microseconds. A parser that
// followed the comma locale would not read the ".5". SetPosition also needs the id of the current
// track, which the bridge has from the metadata.
TEST_P(FullLine, SeekReadsTheTargetWithADecimalPoint)
{
    auto player = startPlayer(QStringLiteral("jazz"), playing(track(QStringLiteral("So What"))));
    auto bridge = startBridge(GetParam());
    bridge->send("seek 93.5\n");
    ASSERT_TRUE(player->waitForCalls(1));
    EXPECT_EQ(player->calls().join(" ").toStdString(), "SetPosition /org/quillbeam/track/1 93500000");
}

INSTANTIATE_TEST_SUITE_P(Locales, FullLine,
    ::testing::Values(BridgeProcess::Locale::Inherited, BridgeProcess::Locale::CommaDecimal), [](const auto &info) {
        // The returned text becomes part of the test's name, where googletest accepts letters and
        // digits, so the enum value is spelt out.
        return std::string(info.param == BridgeProcess::Locale::CommaDecimal ? "CommaDecimal" : "Inherited");
    });

TEST_F(NowPlayingLine, MissingOrOddlyTypedFieldsAreEmptyOrZero)
{
    struct Case
    {
        const char *name;
        QJsonObject state;
        QByteArray expected; // the line from "title" to "playing"
    };
    const QJsonObject paused {{QStringLiteral("status"), QStringLiteral("Paused")}};
    QJsonArray band;
    QStringList bandNames;
    // Forty names, m0 to m39, joined here with ", " in the same order as in the array, so a
    // dropped or reordered artist shows.
    for (int i = 0; i < 40; ++i) {
        band.append(QStringLiteral("m%1").arg(i));
        bandNames << QStringLiteral("m%1").arg(i);
    }
    const QByteArray bandLine = R"("title":"","artist":")" + bandNames.join(QStringLiteral(", ")).toUtf8()
        + R"(","album":"","duration":0.000,"elapsed":0.000,"playing":false)";
    // No case sets a status, and all expect "playing":false. A title of 5.0 is left empty and not
    // turned into "5". In the last case 1500 microseconds are 0.0015 s, written as 0.002, and
    // -2500000 gives -2.500, not zero.
    const Case cases[] = {
        {"no artists in the list",
            {{QStringLiteral("metadata"), QJsonObject {{QStringLiteral("xesam:artist"), QJsonArray()}}}},
            R"("title":"","artist":"","album":"","duration":0.000,"elapsed":0.000,"playing":false)"},
        {"many artists, joined in order",
            {{QStringLiteral("metadata"), QJsonObject {{QStringLiteral("xesam:artist"), band}}}}, bandLine},
        {"only a title",
            {{QStringLiteral("metadata"), QJsonObject {{QStringLiteral("xesam:title"), QStringLiteral("T")}}}},
            R"("title":"T","artist":"","album":"","duration":0.000,"elapsed":0.000,"playing":false)"},
        {"one artist as a plain string",
            {{QStringLiteral("metadata"), QJsonObject {{QStringLiteral("xesam:artist"), QStringLiteral("Solo")}}}},
            R"("title":"","artist":"Solo","album":"","duration":0.000,"elapsed":0.000,"playing":false)"},
        {"a title that is not a string",
            {{QStringLiteral("metadata"), QJsonObject {{QStringLiteral("xesam:title"), 5.0}}}},
            R"("title":"","artist":"","album":"","duration":0.000,"elapsed":0.000,"playing":false)"},
        {"a negative position keeps its sign",
            {{QStringLiteral("metadata"), QJsonObject {{QStringLiteral("mpris:length"), 1500.0}}},
                {QStringLiteral("position"), -2500000.0}},
            R"("title":"","artist":"","album":"","duration":0.002,"elapsed":-2.500,"playing":false)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both objects end with the loop's turn, the bridge first, so the next case can take the
        // same bus name and gets a bridge that has seen no other state.
        auto player = startPlayer(QStringLiteral("odd"), c.state);
        auto bridge = startBridge();
        // The needle runs from the comma before "title" to the "pid" key, so no key can slip in
        // between; the process id itself is left out.
        EXPECT_TRUE(bridge->lastLine().contains("," + c.expected + ",\"pid\":")) << bridge->lastLine().toStdString();
    }
}

TEST_F(NowPlayingLine, TitleBytesAreEscapedAsTheProtocolSays)
{
    struct Case
    {
        QString title;
        QByteArray written;
    };
    const Case cases[] = {
        {QStringLiteral("say \"hi\"\nnow"), R"("say \"hi\"\nnow")"},
        {QStringLiteral("a\x01z"), R"("a\u0001z")"},
        {QStringLiteral("esc\x1b"), R"("esc\u001b")"},
        {QStringLiteral("back\\slash\ttab\rreturn"), R"("back\\slash\ttab\rreturn")"},
        {QStringLiteral("AC/DC \x7f caf\u00e9 \u266b"), "\"AC/DC \x7f caf\xc3\xa9 \xe2\x99\xab\""},
    };
    auto player = startPlayer(QStringLiteral("escapes"));
    auto bridge = startBridge();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.written.toStdString());
        // Counted before the change, so that the wait below cannot be met by a line written for
        // the case before.
        const int before = int(bridge->lines().size());
        ASSERT_TRUE(player->apply(playing(track(c.title))));
        ASSERT_TRUE(bridge->waitForLines(before + 1));
        EXPECT_TRUE(bridge->lastLine().startsWith(R"({"type":"nowPlaying","title":)" + c.written + ","))
            << bridge->lastLine().toStdString();
    }
}

TEST_F(NowPlayingLine, LongTextsAreCutAtACharacterWithinWhatTheProgramKeeps)
{
    // Two bytes a character, so a cut at the byte cap would fall inside one; a megabyte each.
    const QString accented(500'000, QChar(0xe9));
    // Each artist takes 2000 bytes in UTF-8, so all 200 with their separators come to 400398
    // bytes, far over the limit of 16384.
    QJsonArray artists;
    for (int i = 0; i < 200; ++i)
        artists.append(QString(1000, QChar(0xe9)));
    auto player = startPlayer(QStringLiteral("long"),
        playing(
            track(accented, {{QStringLiteral("xesam:album"), accented}, {QStringLiteral("xesam:artist"), artists}})));
    auto bridge = startBridge();
    // Text that is not valid JSON parses to an empty object, so the check below also catches a
    // line broken by the cut.
    const QJsonObject line = QJsonDocument::fromJson(bridge->lastLine()).object();
    ASSERT_FALSE(line.isEmpty()) << bridge->lastLine().left(200).toStdString();
    for (const char *key : {"title", "album"}) {
        SCOPED_TRACE(key);
        // 16 KiB of two-byte characters, the last one whole.
        EXPECT_EQ(line.value(QLatin1String(key)).toString(), QString(8 * 1024, QChar(0xe9)));
    }
    // The two-byte separators fall between the names, so the exact end is not pinned: the text has
    // to stay within 16 KiB and begin with whole names in order.
    const QString artist = line.value(QLatin1String("artist")).toString();
    EXPECT_LE(artist.toUtf8().size(), 16 * 1024);
    EXPECT_TRUE(artist.startsWith(QString(1000, QChar(0xe9)) + QStringLiteral(", ") + QString(1000, QChar(0xe9))));
    EXPECT_FALSE(artist.contains(QChar(0xfffd))) << "no character is cut in half";
}

} // namespace
