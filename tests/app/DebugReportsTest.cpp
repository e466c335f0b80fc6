// The debug reports and self-tests: their lines over controllers in known states, the
// network checks against a local server, and the store check over a fake secret store.
#include "app/DebugReports.h"
#include "app/NotchWindowSet.h"
#include "model/NotchViewModel.h"
#include "model/NotchViewModelFixture.h"
#include "platform/Platform.h"
#include "services/ArtworkLoader.h"
#include "services/ClipboardController.h"
#include "services/LocalStore.h"
#include "services/MediaController.h"
#include "services/PermissionCenter.h"
#include "services/Settings.h"
#include "services/SportsController.h"
#include "services/StocksController.h"
#include "services/SystemTunewire.h"
#include "support/FakeHttpServer.h"
#include "support/FakePasteboard.h"
#include "support/FakeSecretStore.h"
#include "support/TestEnvironment.h"
#include "support/VirtualScheduler.h"
#include "support/Wait.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

class DebugReportsTest : public ::testing::Test
{
protected:
    DebugReportsTest()
    {
        resetSharedControllers();
        Settings::resetSharedForTesting();
        SystemTunewire::installSharedForTesting(std::make_unique<SystemTunewire>(
            SystemTunewire::Locations {QStringLiteral("/usr/bin/perl"), QString(), QString()}));
    }
    ~DebugReportsTest() override
    {
        QThreadPool::globalInstance()->waitForDone();
        resetSharedControllers();
        SystemTunewire::resetSharedForTesting();
        Settings::resetSharedForTesting();
        LocalStore::resetForTesting();
        Platform::shared().clear();
    }

    TemporaryHome home;
    ScopedVirtualScheduler scheduler;
    NotchViewModel vm {NotchGeometry {200, 37, true}};
};

SportsGame game(int index)
{
    SportsGame game;
    game.id = QString::number(index);
    game.away.abbreviation = QStringLiteral("A%1").arg(index);
    game.home.abbreviation = QStringLiteral("H%1").arg(index);
    game.detail = QStringLiteral("Final");
    game.state = GameState::final;
    return game;
}

TEST_F(DebugReportsTest, MediaWithNothingPlayingNamesNoTrack)
{
    EXPECT_EQ(DebugReports::media(), "Quillbeam: bridge=down source=system track=none by - (-) playing=no 0/0s art=no");
}

TEST_F(DebugReportsTest, PreviewReportsThePanel)
{
    EXPECT_EQ(DebugReports::previewStatus(vm), "Quillbeam: preview status=closed activity=none artworkPreview=no");
}

TEST_F(DebugReportsTest, CallStatusSeparatesItsFieldsBySeventeenSpaces)
{
    const QString report = DebugReports::callStatus(vm);
    const QString gap(17, QLatin1Char(' '));
    EXPECT_TRUE(report.startsWith(QStringLiteral("calls enabled=YES") + gap + QStringLiteral("available=no") + gap
        + QStringLiteral("providers=[]") + gap + QStringLiteral("incoming=none") + gap + QStringLiteral("panel=closed/none size=")))
        << report.toStdString();
}

TEST_F(DebugReportsTest, SportsLogsAtMostSixGames)
{
    QList<SportsGame> games;
    for (int index = 0; index < 10; ++index)
        games << game(index);
    SportsController::shared().setGamesForTesting(games);

    const QStringList lines = DebugReports::sportsStatus();
    ASSERT_EQ(lines.size(), 7) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Quillbeam: sports leagues=NBA,NFL,MLB,NHL games=10 error=none refreshed=never")))
        << lines.first().toStdString();
    EXPECT_EQ(lines.at(1), "Quillbeam:   NBA A0 @ H0 0-0 Final [final] logos=no");
    EXPECT_EQ(lines.last(), "Quillbeam:   NBA A5 @ H5 0-0 Final [final] logos=no");
}

TEST_F(DebugReportsTest, StocksWithAPreviousCloseOfZeroShowNoPercentage)
{
    Settings::shared().setStockSymbols({QStringLiteral("ZERO"), QStringLiteral("NONE")});
    StockQuote quote;
    quote.symbol = QStringLiteral("ZERO");
    quote.name = QStringLiteral("Zero Corp");
    quote.price = 12.5;
    quote.previousClose = 0;
    StocksController::shared().setQuotesForTesting({{quote.symbol, quote}});

    const QStringList lines = DebugReports::stocksStatus(vm);
    ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.at(0), "Quillbeam: stocks symbols=ZERO,NONE error=none");
    EXPECT_EQ(lines.at(1),
        "Quillbeam:   ZERO Zero Corp price=12.50 prev=0.00 change=12.50 (0.00%) state=Closed ext=- dayPoints=0");
    EXPECT_EQ(lines.at(2), "Quillbeam:   NONE no quote yet");
    EXPECT_TRUE(lines.at(3).contains(QStringLiteral("showsTicker=Optional(false)"))) << lines.at(3).toStdString();
}

TEST_F(DebugReportsTest, PermissionsListsEveryPermissionInOrder)
{
    PermissionCenter &centre = PermissionCenter::shared();
    centre.setFixture(true);
    centre.setStatuses({{Permission::Camera, PermissionStatus::denied()},
        {Permission::Accessibility, PermissionStatus::granted()},
        {Permission::Speech, PermissionStatus::unknown(QStringLiteral("no model"))}});

    EXPECT_EQ(DebugReports::permissions(),
        "Quillbeam permissions: accessibility=granted screenRecording=notDetermined camera=denied "
        "calendars=notDetermined location=notDetermined bluetooth=notDetermined speech=unknown(no model) "
        "notifications=notDetermined automationMusic=notDetermined automationShortcuts=notDetermined "
        "loginItem=notDetermined");
}

TEST_F(DebugReportsTest, GeoWithoutAScreenSaysNothing)
{
    EXPECT_TRUE(DebugReports::geo(vm, nullptr).isEmpty());
}

TEST_F(DebugReportsTest, ClipboardGivesTheNewestEntrysLengthNeverItsText)
{
    Platform::shared().install<Pasteboard>(std::make_unique<FakePasteboard>());
    EXPECT_TRUE(DebugReports::clipboardStatus().endsWith(QStringLiteral("newest=none")));
    ClipboardController::shared().record(QStringLiteral("hunter2-secret"));

    const QString line = DebugReports::clipboardStatus();
    EXPECT_FALSE(line.contains(QStringLiteral("hunter2"))) << line.toStdString();
    EXPECT_EQ(line, "Quillbeam: clipboard showClipboard=no entries=1 limit=30 newest=14 characters");
}

// The store check, run twice: a run cleans up after itself and after the one before, so
// both report a healthy store and no test item stays in the secret store.
TEST_F(DebugReportsTest, TheStoreCheckIsHealthyOnEveryRun)
{
    auto owned = std::make_unique<FakeSecretStore>();
    FakeSecretStore &store = *owned;
    Platform::shared().install<SecretStore>(std::move(owned));

    for (int run = 0; run < 2; ++run) {
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const QString line = DebugReports::localStoreTest(store);
        const int valueLength = int(QByteArray("kettlebox-").size() + QByteArray::number(before).size());
        EXPECT_EQ(line,
            QStringLiteral("Quillbeam: localstore seed=Ok moved=yes readBack=MATCH keychainAfter=NotFound "
                           "bytesOnDisk=%1 plaintextOnDisk=no")
                .arg(12 + valueLength + 16))
            << "run " << run;
        EXPECT_FALSE(store.contains(QStringLiteral("com.quillbeam.app.storetest"), QStringLiteral("probe")));
        EXPECT_FALSE(LocalStore::hasItem(QStringLiteral("storetest")));
    }
}

TEST_F(DebugReportsTest, KeychainStatusFindsItemsByServiceAlone)
{
    FakeSecretStore store;
    store.put(QStringLiteral("com.quillbeam.app.face"), QStringLiteral("someone-else"), "x");
    EXPECT_EQ(DebugReports::keychainStatus(store),
        (QStringList {"Quillbeam: keychain com.quillbeam.app.face -> STILL PRESENT",
            "Quillbeam: keychain com.quillbeam.app.loginpassword -> none",
            "Quillbeam: keychain com.quillbeam.app.opencode -> none",
            "Quillbeam: vaults face=none password=none key=none"}));
}

class NetTest : public DebugReportsTest
{
protected:
    NetTest() { ArtworkLoader::setLoopbackHttpAllowed(true); }
    ~NetTest() override { ArtworkLoader::setLoopbackHttpAllowed(false); }

    QStringList run()
    {
        std::optional<QStringList> lines;
        DebugReports::netTest([&lines](const QStringList &result) { lines = result; });
        EXPECT_TRUE(waitUntil([&lines] { return lines.has_value(); }, 20000));
        return lines.value_or(QStringList {});
    }
};

TEST_F(NetTest, OneScoreboardAndOneQuote)
{
    FakeHttpServer server;
    Settings::shared().setSportsServiceURL(server.baseUrl());
    Settings::shared().setStocksServiceURL(server.baseUrl());
    const QJsonObject event {{"id", "1"}, {"date", "2024-03-10T19:00Z"},
        {"competitions",
            QJsonArray {QJsonObject {{"status", QJsonObject {{"type", QJsonObject {{"state", "in"}}}}},
                {"competitors",
                    QJsonArray {QJsonObject {{"homeAway", "home"}, {"team", QJsonObject {{"abbreviation", "LAL"}}}},
                        QJsonObject {{"homeAway", "away"}, {"team", QJsonObject {{"abbreviation", "BOS"}}}}}}}}}};
    server.route("/apis/site/v2/sports/basketball/nba/scoreboard",
        HttpResponse::json(QJsonDocument(QJsonObject {{"events", QJsonArray {event, event}}}).toJson()));
    const QJsonObject meta {{"symbol", "AAPL"}, {"regularMarketPrice", 189.5}, {"chartPreviousClose", 187.0}};
    const QJsonObject result {{"meta", meta}, {"timestamp", QJsonArray {1710077400, 1710081000, 1710084600}},
        {"indicators", QJsonObject {{"quote", QJsonArray {QJsonObject {{"close", QJsonArray {188.0, 189.0, 189.5}}}}}}}};
    server.route("/v8/finance/chart/AAPL",
        HttpResponse::json(
            QJsonDocument(QJsonObject {{"chart", QJsonObject {{"result", QJsonArray {result}}}}}).toJson()));

    const QStringList lines = run();
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.at(0), "Quillbeam: net-test espn ok, 2 games");
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("Quillbeam: net-test yahoo ok, AAPL 189.50, ")))
        << lines.at(1).toStdString();
    EXPECT_TRUE(lines.at(1).endsWith(QStringLiteral(" points"))) << lines.at(1).toStdString();
    // Nothing is kept in the controllers.
    EXPECT_TRUE(SportsController::shared().games().isEmpty());
    EXPECT_TRUE(StocksController::shared().quotes().isEmpty());
}

TEST_F(NetTest, WithoutTheServicesBothStepsFailSportsFirst)
{
    QString address;
    {
        FakeHttpServer server;
        address = server.baseUrl();
    }
    Settings::shared().setSportsServiceURL(address);
    Settings::shared().setStocksServiceURL(address);

    const QStringList lines = run();
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("Quillbeam: net-test espn FAILED: "))) << lines.at(0).toStdString();
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("Quillbeam: net-test yahoo FAILED: "))) << lines.at(1).toStdString();
}

} // namespace
