// Which player is "now playing", and that its changes are published.
#include "BridgeFixture.h"

namespace {

class NowPlayingPlayer : public BridgeFixture
{
protected:
    // Waits for a line from the bridge naming `title`, after any line seen so far.
    static bool waitForTitle(BridgeProcess &bridge, const QString &title, int from)
    {
        const QByteArray needle = R"("title":")" + title.toUtf8() + '"';
        for (int count = from + 1; bridge.waitForLines(count); ++count) {
            if (bridge.lines().at(count - 1).contains(needle))
                return true;
        }
        return false;
    }

    // The title in the one line that the bridge publishes when `player` changes.
    static std::string titleAfter(BridgeProcess &bridge, FakeMprisPlayer &player, const QJsonObject &change)
    {
        const int before = int(bridge.lines().size());
        if (!player.apply(change) || !bridge.waitForLines(before + 1))
            return "(no line)";
        const QByteArray line = bridge.lines().at(before);
        const qsizetype start = line.indexOf(R"("title":")");
        if (start < 0)
            return line.toStdString();
        return line.mid(start + 9, line.indexOf('"', start + 9) - start - 9).toStdString();
    }

    static QJsonObject status(const char *status) { return {{QStringLiteral("status"), QLatin1String(status)}}; }
};

TEST_F(NowPlayingPlayer, IsTheOneThatMostRecentlyStartedPlayingElseTheMostRecentlyActive)
{
    auto first = startPlayer(QStringLiteral("first"), playing(track(QStringLiteral("First"))));
    auto second = startPlayer(QStringLiteral("second"),
        {{QStringLiteral("status"), QStringLiteral("Paused")},
            {QStringLiteral("metadata"), track(QStringLiteral("Second"))}});
    auto bridge = startBridge();
    EXPECT_TRUE(bridge->lastLine().contains(R"("title":"First")")) << "the only one playing";

    EXPECT_EQ(titleAfter(*bridge, *second, status("Playing")), "Second") << "started playing last";
    EXPECT_EQ(titleAfter(*bridge, *first, status("Playing")), "Second") << "was playing already";
    EXPECT_EQ(titleAfter(*bridge, *second, status("Paused")), "First") << "still playing";
    EXPECT_EQ(titleAfter(*bridge, *first, status("Paused")), "First") << "none plays: the most recently active";
    EXPECT_EQ(titleAfter(*bridge, *second, {{QStringLiteral("seeked"), 5e6}}), "Second") << "a seek is activity";
}

TEST_F(NowPlayingPlayer, ChangesArePublishedWithoutBeingAsked)
{
    auto player = startPlayer(QStringLiteral("changes"), playing(track(QStringLiteral("One"))));
    auto bridge = startBridge();

    ASSERT_TRUE(player->setMetadata(track(QStringLiteral("Two"))));
    EXPECT_TRUE(waitForTitle(*bridge, QStringLiteral("Two"), 1));

    const int before = int(bridge->lines().size());
    ASSERT_TRUE(player->setStatus(QStringLiteral("Paused")));
    ASSERT_TRUE(bridge->waitForLines(before + 1));
    EXPECT_TRUE(bridge->lastLine().contains(R"("playing":false)"));

    ASSERT_TRUE(player->emitSeeked(42000000));
    ASSERT_TRUE(bridge->waitForLines(before + 2));
    EXPECT_TRUE(bridge->lastLine().contains(R"("elapsed":42.000)"));
}

TEST_F(NowPlayingPlayer, PlayersComingAndGoingArePublished)
{
    auto bridge = startBridge();
    auto player = startPlayer(QStringLiteral("arrives"), playing(track(QStringLiteral("Arrived"))));
    EXPECT_TRUE(waitForTitle(*bridge, QStringLiteral("Arrived"), 1));

    const int before = int(bridge->lines().size());
    player->stop();
    ASSERT_TRUE(bridge->waitForLines(before + 1));
    EXPECT_EQ(bridge->lastLine().toStdString(), R"({"type":"nowPlaying","empty":true})");
}

} // namespace
