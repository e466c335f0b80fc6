// A media controller over fake players and keys, with no bridge unless a test gives it one.
#pragma once

#include "core/Log.h"
#include "platform/Platform.h"
#include "services/MediaController.h"
#include "services/Settings.h"
#include "services/SystemTunewire.h"
#include "support/FakeBridge.h"
#include "support/FakeHapticEngine.h"
#include "support/FakeLoginItem.h"
#include "support/FakeScriptedPlayer.h"
#include "support/FakeSyntheticKeys.h"
#include "support/TestEnvironment.h"
#include "support/VirtualScheduler.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

// Sets up controller tests inside one process, with fakes that record requests and return prepared
// answers. The constructor installs the fakes, resets the shared services and leaves the bridge
// out. A test then prepares answers with playerAnswers(), may call withBridge(), and only
// afterwards calls media(), which creates the controller and runs its due work. The static helpers
// build the texts and notifications the two players would send, and scripts() reads back what was
// asked of them.
class MediaFixture : public ::testing::Test
{
public:
    // PNG is lossless, so a decoded pixel equals the given colour as long as that is opaque; the
    // RGB32 format keeps no transparency.
    static QByteArray png(const QColor &colour, int side = 8)
    {
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

protected:
    MediaFixture()
    {
        Log::setSink([this](Log::Level, const QString &line) { logLines << line; });
        auto fakePlayers = std::make_unique<FakeScriptedPlayer>();
        // The raw pointer is taken before the move, because Platform owns the fake afterwards. The
        // same goes for the keys and haptics.
        players = fakePlayers.get();
        Platform::shared().install<ScriptedPlayer>(std::move(fakePlayers));
        auto fakeKeys = std::make_unique<FakeSyntheticKeys>();
        keys = fakeKeys.get();
        Platform::shared().install<SyntheticKeys>(std::move(fakeKeys));
        Platform::shared().install<LoginItem>(std::make_unique<FakeLoginItem>());
        auto fakeHaptics = std::make_unique<FakeHapticEngine>();
        haptics = fakeHaptics.get();
        Platform::shared().install<HapticEngine>(std::move(fakeHaptics));
        Settings::resetSharedForTesting();
        MediaController::resetSharedForTesting();
        withoutBridge();
    }
    ~MediaFixture() override
    {
        // The controller is dropped before the services and fakes it uses. Platform's clear() then
        // ends the life of the three borrowed pointers, and the sink is removed last because it
        // captures this object.
        MediaController::resetSharedForTesting();
        SystemTunewire::resetSharedForTesting();
        Settings::resetSharedForTesting();
        Platform::shared().clear();
        Log::setSink({});
    }

    // Must be called before the controller is first used.
    void withoutBridge()
    {
        // Perl is named but the other two paths are left empty, so there is nothing for it to run.
        SystemTunewire::installSharedForTesting(std::make_unique<SystemTunewire>(
            SystemTunewire::Locations {QStringLiteral("/usr/bin/perl"), QString(), QString()}));
    }
    void withBridge(const FakeBridge &bridge)
    {
        // Replaces the supervisor from the constructor, so it too must come before the first
        // media() call.
        SystemTunewire::installSharedForTesting(std::make_unique<SystemTunewire>(bridge.locations()));
    }

    // The controller, started, with its start-up poll done.
    MediaController &media()
    {
        MediaController &controller = MediaController::shared();
        // This runs on each call, so calling media() again also handles work that has come due
        // since.
        scheduler->runDue();
        return controller;
    }

    // A query answer in the scripts' format.
    static QString answer(const QString &state, const QString &title, double duration, double position = 0,
        const QString &shuffle = QStringLiteral("false"), const QString &repeat = QStringLiteral("false"))
    {
        // Eight fields are joined by the unit separator, and only the last carries a newline. For
        // a 200 s song at the start the numbers read 200 and 0. QString::number() keeps six
        // significant digits, so 1234.567 would be sent as 1234.57.
        return QStringList {state, title, QStringLiteral("Artist"), QStringLiteral("Album"), QString::number(duration),
            QString::number(position), shuffle, repeat + QLatin1Char('\n')}
            .join(QChar(0x1F));
    }
    void playerAnswers(MediaSource player, const QString &text)
    {
        // Answers are keyed by request kind and player, so a second call for the same player
        // replaces the first.
        players->answers[{PlayerRequest::Kind::Query, player}] = text;
    }
    QStringList scripts(PlayerRequest::Kind kind) const
    {
        QStringList texts;
        // The order of sending is kept, and requests to both players are mixed in the result.
        for (const PlayerRequest &request : players->requests) {
            if (request.kind == kind)
                texts << request.script;
        }
        return texts;
    }
    static PlayerPush spotifyPush(const QString &state, const QString &name, const QString &artworkUrl = {})
    {
        // Spotify's duration is in milliseconds, so 200000 is a 200 s track.
        QVariantMap info {{QStringLiteral("Player State"), state}, {QStringLiteral("Name"), name},
            {QStringLiteral("Artist"), QStringLiteral("Artist")}, {QStringLiteral("Album"), QStringLiteral("Album")},
            {QStringLiteral("Duration"), 200000.0}};
        if (!artworkUrl.isEmpty())
            info.insert(QStringLiteral("Artwork URL"), artworkUrl);
        return {QStringLiteral("com.spotify.client.PlaybackStateChanged"), info};
    }
    static PlayerPush musicPush(const QString &state, const QString &name)
    {
        // Music puts the length under a different key, and this push carries no artist or album.
        return {QStringLiteral("com.apple.Music.playerInfo"),
            {{QStringLiteral("Player State"), state}, {QStringLiteral("Name"), name},
                {QStringLiteral("Total Time"), 180000}}};
    }

    TemporaryHome home;
    ScopedVirtualScheduler scheduler;
    // Borrowed from Platform, and valid only until the destructor clears it.
    FakeScriptedPlayer *players = nullptr;
    FakeSyntheticKeys *keys = nullptr;
    FakeHapticEngine *haptics = nullptr;
    QStringList logLines;
};
