// The bridge process's life: its first line, ending with status 0 when its input
// ends, and failing visibly without a session bus.
#include "BridgeFixture.h"

namespace {

using BridgeLifecycle = BridgeFixture;

TEST_F(BridgeLifecycle, ClosingStandardInputEndsTheProcessWithStatusZero)
{
    auto player = startPlayer(QStringLiteral("life"), playing(track(QStringLiteral("Song"))));
    auto bridge = startBridge();
    bridge->send("next\nrefr");
    ASSERT_TRUE(player->waitForCalls(1));
    bridge->closeInput();
    ASSERT_TRUE(bridge->waitForExit());
    EXPECT_EQ(bridge->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(bridge->exitCode(), 0);
    // The one line is the start-up line that startBridge() waited for.
    EXPECT_EQ(bridge->lines().size(), 1) << "the pending republish and the partial line are dropped";
}

TEST_F(BridgeLifecycle, InputClosedAtStartEndsWithStatusZeroAfterAtMostOneLine)
{
    // Built directly because startBridge() insists on a first line, and here the input may end
    // before one is written.
    BridgeProcess bridge(bus.address());
    ASSERT_TRUE(bridge.start());
    bridge.closeInput();
    ASSERT_TRUE(bridge.waitForExit());
    EXPECT_EQ(bridge.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(bridge.exitCode(), 0);
    EXPECT_LE(bridge.lines().size(), 1);
}

TEST_F(BridgeLifecycle, WithoutASessionBusItSaysSoAndFails)
{
    // An address where no bus listens; the private bus of the fixture still runs but is not used.
    BridgeProcess bridge(QStringLiteral("unix:path=/nonexistent/quillbeam-test-bus"));
    ASSERT_TRUE(bridge.start());
    ASSERT_TRUE(bridge.waitForExit());
    EXPECT_EQ(bridge.standardError(), "quillbeam: MediaRemote unavailable\n");
    EXPECT_TRUE(bridge.lines().isEmpty());
    EXPECT_TRUE(bridge.unfinishedOutput().isEmpty());
    EXPECT_NE(bridge.exitCode(), 0) << "the supervisor must see the failure";
}

} // namespace
