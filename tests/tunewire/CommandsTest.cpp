// Commands on the bridge's standard input: what reaches the player, the publish
// 250 ms after each transport command, and how lines are cut and matched.
#include "BridgeFixture.h"

namespace {

constexpr qint64 kRepublishDelayMs = 250;

// The player starts before the bridge, so the item is there from the beginning. startBridge() has
// already waited for one line, which is why the line counts in these tests start at 1, and the
// player stands at 10 seconds.
class Commands : public BridgeFixture
{
protected:
    std::unique_ptr<FakeMprisPlayer> player;
    std::unique_ptr<BridgeProcess> bridge;

    void SetUp() override
    {
        BridgeFixture::SetUp();
        player = startPlayer(QStringLiteral("commands"), playing(track(QStringLiteral("Song")), 10000000));
        bridge = startBridge();
    }
};

// One round per command: the call must reach the player, then one line must follow no sooner than
// the delay. Seconds become microseconds on the way, so "seek 93.5" asks for 93500000.
TEST_F(Commands, TransportCommandsReachThePlayerAndRepublish250msLater)
{
    const struct
    {
        QByteArray line;
        std::string call;
    } cases[] = {
        {"playpause\n", "PlayPause"},
        {"play\n", "Play"},
        {"pause\n", "Pause"},
        {"next\n", "Next"},
        {"previous\n", "Previous"},
        {"seek 93.5\n", "SetPosition /org/quillbeam/track/1 93500000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const int calls = int(player->calls().size());
        const int lines = int(bridge->lines().size());
        // Taken before the write, so time spent sending can only lengthen the measured gap and
        // never make a punctual line look early.
        const qint64 sentAt = bridge->elapsedMs();
        bridge->send(c.line);
        ASSERT_TRUE(player->waitForCalls(calls + 1));
        EXPECT_EQ(player->calls().last().toStdString(), c.call);
        ASSERT_TRUE(bridge->waitForLines(lines + 1));
        // Lines are counted from 0, so `lines`, the count before the command, is the index of the
        // new one.
        EXPECT_GE(bridge->arrivalMs(lines) - sentAt, kRepublishDelayMs);
        // Exactly one line: the next one is the immediate answer to "refresh".
        bridge->send("refresh\n");
        ASSERT_TRUE(bridge->waitForLines(lines + 2));
        EXPECT_EQ(bridge->lines().size(), lines + 2);
    }
}

TEST_F(Commands, EachCommandGetsItsOwnRepublish)
{
    bridge->send("next\nnext\n");
    ASSERT_TRUE(player->waitForCalls(2));
    // The start-up line and one line per command; if the second "next" replaced the first one's
    // pending line, only two would come.
    EXPECT_TRUE(bridge->waitForLines(3));
}

TEST_F(Commands, OnlyLeadingSpacesAndTheLineEndAreForgiven)
{
    // Six lines that must all be ignored: a trailing space, a capital letter, a leading tab,
    // "seek" without a number, an empty line, and a vertical tab with more text after the word.
    bridge->send("next \nNext\n\tnext\nseek\n\nnext\x0bx\n");
    // Commands are handled in order, so once this one reaches the player the six before it have
    // been dealt with.
    bridge->send("  next\n");
    ASSERT_TRUE(player->waitForCalls(1));
    ASSERT_TRUE(bridge->waitForLines(2));
    bridge->send("previous\r\n");
    ASSERT_TRUE(player->waitForCalls(2));
    ASSERT_TRUE(bridge->waitForLines(3));
    bridge->send("refresh\n");
    ASSERT_TRUE(bridge->waitForLines(4));
    EXPECT_EQ(player->calls().join(" ").toStdString(), "Next Previous");
    // The start-up line, one line each for "next" and "previous", and the answer to "refresh".
    EXPECT_EQ(bridge->lines().size(), 4) << "ignored lines schedule nothing";
}

TEST_F(Commands, RefreshPublishesAtOnceAndReadsThePositionAnew)
{
    ASSERT_TRUE(player->setPosition(61500000));
    bridge->send("refresh\n");
    ASSERT_TRUE(bridge->waitForLines(2));
    EXPECT_TRUE(bridge->lastLine().contains(R"("elapsed":61.500,)")) << bridge->lastLine().toStdString();
    // A refresh only reads from the player; it must not send it a command.
    EXPECT_TRUE(player->calls().isEmpty());
}

// SetPosition needs a track id, and this item has none, so the bridge has to use the relative
// Seek. From 10 seconds to 93.5 is 83.5, or 83500000 microseconds.
TEST_F(Commands, SeekWithoutATrackIdMovesByTheDifference)
{
    const QJsonObject untracked {{QStringLiteral("xesam:title"), QStringLiteral("Radio")}};
    ASSERT_TRUE(player->apply({{QStringLiteral("metadata"), untracked}, {QStringLiteral("quiet"), true}}));
    bridge->send("seek 93.5\n");
    ASSERT_TRUE(player->waitForCalls(1));
    EXPECT_EQ(player->calls().last().toStdString(), "Seek 83500000");
}

// Text that is no number counts as 0, trailing letters are dropped and exponents are understood.
// An infinite value has no position in microseconds and is expected as 0, while a negative one is
// passed on as it is.
TEST_F(Commands, SeekReadsItsNumberAsAtofWould)
{
    const struct
    {
        QByteArray line;
        std::string position;
    } cases[] = {
        {"seek letters\n", "0"},
        {"seek   12.25s\n", "12250000"},
        {"seek 1e2\n", "100000000"},
        {"seek inf\n", "0"},
        {"seek -3\n", "-3000000"},
    };
    int calls = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        bridge->send(c.line);
        ASSERT_TRUE(player->waitForCalls(++calls));
        EXPECT_EQ(player->calls().last().toStdString(), "SetPosition /org/quillbeam/track/1 " + c.position);
    }
}

// Leading spaces are forgiven, so both pieces are valid commands despite their padding. Taken as
// one line, the input would match no command and the player would get no call at all.
TEST_F(Commands, ALineOf5000BytesIsCutAfter4095AndTheNextByteIsLost)
{
    // 4091 spaces and "play" fill the line; the lost byte "x" would spoil either
    // neighbour if it were kept; the remaining 904 bytes form the next line.
    const QByteArray line = QByteArray(4091, ' ') + "play" + "x" + QByteArray(900, ' ') + "next";
    ASSERT_EQ(line.size(), 5000);
    bridge->send(line + "\n");
    ASSERT_TRUE(player->waitForCalls(2));
    EXPECT_EQ(player->calls().join(" ").toStdString(), "Play Next");
}

} // namespace
