// Which player is "now playing", that its changes are published, and that a player that
// stops answering is passed over.
#include "BridgeFixture.h"

#include <QDBusMessage>

#include <signal.h>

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

TEST_F(NowPlayingPlayer, AFrozenPlayerIsPassedOverAndCommandsGoToThePlayerShown)
{
    auto steady = startPlayer(QStringLiteral("steady"), playing(track(QStringLiteral("Steady 1"))));
    auto frozen = startPlayer(QStringLiteral("frozen"), playing(track(QStringLiteral("Frozen"))));
    auto bridge = startBridge();
    ASSERT_TRUE(bridge->lastLine().contains(R"("title":"Frozen")")) << "started playing last";

    ASSERT_EQ(::kill(pid_t(frozen->pid()), SIGSTOP), 0);
    const int before = int(bridge->lines().size());
    ASSERT_TRUE(steady->setMetadata(track(QStringLiteral("Steady 2"))));
    ASSERT_TRUE(bridge->waitForLines(before + 1));
    EXPECT_TRUE(bridge->lastLine().contains(R"("title":"Steady 2")")) << bridge->lastLine().toStdString();

    // From then on it is passed over without waiting for it.
    const qint64 sentAt = bridge->elapsedMs();
    bridge->send("refresh\n");
    ASSERT_TRUE(bridge->waitForLines(before + 2));
    EXPECT_LT(bridge->arrivalMs(before + 1) - sentAt, 1000);
    EXPECT_TRUE(bridge->lastLine().contains(R"("title":"Steady 2")"));
    bridge->send("next\n");
    ASSERT_TRUE(steady->waitForCalls(1));
    EXPECT_EQ(steady->calls(), QStringList {QStringLiteral("Next")});
    for (const QByteArray &line : bridge->lines())
        EXPECT_FALSE(line.contains(R"("empty":true)")) << "a player could be read all along";

    // Thawed, it answers and is shown again: it is still the one that started playing last.
    ASSERT_EQ(::kill(pid_t(frozen->pid()), SIGCONT), 0);
    EXPECT_TRUE(waitForTitle(*bridge, QStringLiteral("Frozen"), int(bridge->lines().size()) - 1));
    EXPECT_TRUE(frozen->calls().isEmpty()) << "the command went to the player shown";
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

TEST_F(NowPlayingPlayer, ABurstOfChangesIsFoldedIntoFewLinesEndingWithTheLast)
{
    auto player = startPlayer(QStringLiteral("burst"), playing(track(QStringLiteral("Before"))));
    auto bridge = startBridge();
    constexpr int kChanges = 1000;
    QList<QJsonObject> changes;
    for (int i = 1; i <= kChanges; ++i)
        changes << QJsonObject {{QStringLiteral("metadata"), track(QStringLiteral("Burst %1").arg(i))}};

    const int before = int(bridge->lines().size());
    ASSERT_TRUE(player->applyAll(changes));
    ASSERT_TRUE(waitForTitle(*bridge, QStringLiteral("Burst %1").arg(kChanges), before));
    // Lines read the players' state as it is then, so the burst's title shows early. The bus
    // keeps order: an answer from the player comes after all its signals, and a player that
    // appears after that answer is seen by the bridge after all of them too.
    const QDBusMessage status
        = bus.connection().call(QDBusMessage::createMethodCall(QStringLiteral("org.mpris.MediaPlayer2.burst"),
                                    QStringLiteral("/org/mpris/MediaPlayer2"),
                                    QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"))
            << QStringLiteral("org.mpris.MediaPlayer2.Player") << QStringLiteral("PlaybackStatus"));
    ASSERT_EQ(status.type(), QDBusMessage::ReplyMessage);
    auto later = startPlayer(QStringLiteral("later"), playing(track(QStringLiteral("Later"))));
    ASSERT_TRUE(waitForTitle(*bridge, QStringLiteral("Later"), before));
    // One line per change would be a thousand; folded, a burst costs a handful.
    EXPECT_LT(bridge->lines().size() - before, kChanges / 20);
}

TEST_F(NowPlayingPlayer, PlayersComingAndGoingArePublished)
{
    auto bridge = startBridge();
    auto player = startPlayer(QStringLiteral("arrives"), playing(track(QStringLiteral("Arrived"))));
    EXPECT_TRUE(waitForTitle(*bridge, QStringLiteral("Arrived"), 1));

    // The arrival may be published again (its position read a moment later): what follows the
    // player going is the first line that is not about it.
    int count = int(bridge->lines().size());
    player->stop();
    while (bridge->waitForLines(count + 1) && bridge->lines().at(count).contains(R"("title":"Arrived")"))
        ++count;
    ASSERT_GT(bridge->lines().size(), count);
    EXPECT_EQ(bridge->lines().at(count).toStdString(), R"({"type":"nowPlaying","empty":true})");
}

} // namespace
