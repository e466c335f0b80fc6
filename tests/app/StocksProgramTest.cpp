// The real program with the stocks widget on, under a private X server, asking a local quote
// server: the cleaned watchlist fetched once each, in turn, with the service's exact query and
// header, and the closed notch's ticker turning from one symbol to the next.
#include "services/StocksController.h"
#include "support/FakeHttpServer.h"
#include "support/ProgramHome.h"
#include "support/RenderToPng.h"
#include "support/RunningProgram.h"
#include "support/StocksFixtures.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr quint32 kDesktopColour = 0x3366aa;
constexpr int kScreenWidth = 1440;

QStringList requested(const FakeHttpServer &server)
{
    QStringList list;
    for (const HttpRequest &r : server.requests())
        list << QString::fromUtf8(r.path + '?' + r.query + " UA=" + r.header("user-agent"));
    return list;
}

TEST(StocksProgram, TheWatchlistIsFetchedInTurnAndTheTickerTurns)
{
    XvfbSession xvfb;
    ASSERT_TRUE(xvfb.isRunning());
    ASSERT_TRUE(paintDesktop(xvfb.display(), kDesktopColour));
    FakeHttpServer server;
    server.route("/v8/finance/chart/AAPL", HttpResponse::json(afterHoursChart("AAPL", 189.5, 190.12)));
    server.route("/v8/finance/chart/MSFT", HttpResponse::json(afterHoursChart("MSFT", 505.25, 506.5)));

    QTemporaryDir scratch;
    const QByteArray preferences = R"(,"showStocks":true,"stockSymbols":["aapl ","MSFT","AAPL",""],)"
                                   R"("showBatteryIndicator":false,"stocksServiceURL":")"
        + server.baseUrl().toUtf8() + "\"";
    const auto environment = programHome(scratch.filePath(QStringLiteral("home")), xvfb.environment(), preferences);
    ASSERT_TRUE(environment);
    RunningProgram program;
    QElapsedTimer sinceStart;
    sinceStart.start();
    ASSERT_TRUE(program.start(QStringLiteral(QB_BIN_DIR "/quillbeam"), {}, *environment));

    ASSERT_TRUE(server.waitForRequests(2, RunningProgram::kWaitMs)) << program.log().toStdString();
    EXPECT_EQ(requested(server),
        (QStringList {"/v8/finance/chart/AAPL?range=1d&interval=5m&includePrePost=true UA=Mozilla/5.0",
            "/v8/finance/chart/MSFT?range=1d&interval=5m&includePrePost=true UA=Mozilla/5.0"}));

    // The closed notch widens for the ticker; its left half changes when the ticker turns.
    QImage image;
    auto blackRun = [&](int y) { return runAcrossCentre(image, y, kDesktopColour); };
    auto leftHalf = [&] { return image.copy(0, 0, kScreenWidth / 2 - 60, 30); };
    auto brightLeft = [&] {
        for (int y = 4; y < 24; ++y)
            for (int x = kScreenWidth / 2 - 300; x < kScreenWidth / 2 - 100; ++x)
                if (image.pixelColor(x, y).lightness() > 200)
                    return true;
        return false;
    };
    // A picture of the notch at rest: the ticker drawn and two shots a moment apart alike.
    auto settled = [&] {
        image = xvfb.grab();
        if (image.isNull() || blackRun(4) < 400 || !brightLeft())
            return false;
        const QImage before = leftHalf();
        waitUntil([] { return false; }, 250);
        image = xvfb.grab();
        return !image.isNull() && leftHalf() == before;
    };
    QDir().mkpath(picturesDir());
    ASSERT_TRUE(waitUntil(settled, RunningProgram::kWaitMs)) << program.log().toStdString();
    image.save(picturesDir() + QStringLiteral("/stocks-program-ticker-first.png"));
    const QImage first = leftHalf();
    // The turn comes from the program's own timer; a busy machine only delays the shots of it.
    const bool turned = waitUntil([&] { return settled() && leftHalf() != first; }, kFaultWaitMs);
    if (!image.isNull())
        image.save(picturesDir() + QStringLiteral("/stocks-program-ticker-next.png"));
    EXPECT_TRUE(turned) << "the ticker turns";
    // A turn asks nothing; the next quotes are due only a minute after the start.
    if (sinceStart.elapsed() < StocksController::kQuoteIntervalMs)
        EXPECT_EQ(server.requests().size(), 2) << "nothing else within the first minute";
}

} // namespace
