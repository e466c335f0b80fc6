// Shared set-up of the media bridge tests: a private session bus, fake players on it
// and the real bridge process.
#pragma once

#include "BridgeProcess.h"
#include "support/FakeMprisPlayer.h"
#include "support/PrivateBus.h"

#include <QJsonArray>
#include <gtest/gtest.h>
#include <memory>

class BridgeFixture : public ::testing::Test
{
protected:
    PrivateBus bus;

    void SetUp() override { ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start"; }

    // A player named org.mpris.MediaPlayer2.<suffix> with the given state applied.
    std::unique_ptr<FakeMprisPlayer> startPlayer(const QString &suffix, const QJsonObject &state = {})
    {
        auto player
            = std::make_unique<FakeMprisPlayer>(bus.address(), QStringLiteral("org.mpris.MediaPlayer2.") + suffix);
        EXPECT_TRUE(player->start()) << "fake player " << suffix.toStdString() << " did not start";
        if (!state.isEmpty()) {
            EXPECT_TRUE(player->apply(state));
        }
        return player;
    }

    // The bridge, once it wrote its start-up line.
    std::unique_ptr<BridgeProcess> startBridge(BridgeProcess::Locale locale = BridgeProcess::Locale::Inherited)
    {
        auto bridge = std::make_unique<BridgeProcess>(bus.address(), locale);
        EXPECT_TRUE(bridge->start());
        EXPECT_TRUE(bridge->waitForLines(1)) << bridge->standardError().toStdString();
        return bridge;
    }

    static QJsonObject playing(const QJsonObject &metadata, qint64 positionUsec = 0)
    {
        return {{QStringLiteral("status"), QStringLiteral("Playing")}, {QStringLiteral("metadata"), metadata},
            {QStringLiteral("position"), double(positionUsec)}};
    }

    static QJsonObject track(const QString &title, const QJsonObject &more = {})
    {
        QJsonObject metadata = more;
        metadata.insert(QStringLiteral("xesam:title"), title);
        if (!metadata.contains(QStringLiteral("mpris:trackid")))
            metadata.insert(QStringLiteral("mpris:trackid"), QStringLiteral("/org/quillbeam/track/1"));
        return metadata;
    }
};
