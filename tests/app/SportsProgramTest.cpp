// The real program with the sports widget on, under a private X server, fetching scores from a
// local server whose first answer is slow: leagues one after another, each once, and a live
// favourite's game on the closed notch.
#include "support/FakeHttpServer.h"
#include "support/ProgramHome.h"
#include "support/RenderToPng.h"
#include "support/RunningProgram.h"
#include "support/SportsFixtures.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Its lightness is 110, the mean of its largest and smallest channels (170 and 51), so bare
// desktop stays under the 160 that counts as bright below.
constexpr quint32 kDesktopColour = 0x3366aa;
constexpr int kScreenWidth = 1440;
// Long enough for a second request sent alongside the first to show up while the first is still
// unanswered.
constexpr int kFirstAnswerDelayMs = 1500;

// Repeats are kept, so a league fetched twice shows up as an extra entry.
QList<QByteArray> paths(const FakeHttpServer &server)
{
    QList<QByteArray> list;
    for (const HttpRequest &request : server.requests())
        list << request.path;
    return list;
}

TEST(SportsProgram, LeaguesAreFetchedOnceInTurnAndTheLiveScoreShowsOnTheClosedNotch)
{
    XvfbSession xvfb;
    ASSERT_TRUE(xvfb.isRunning());
    ASSERT_TRUE(paintDesktop(xvfb.display(), kDesktopColour));
    FakeHttpServer server;
    const QByteArray nba = "/apis/site/v2/sports/basketball/nba/scoreboard";
    const QByteArray epl = "/apis/site/v2/sports/soccer/eng.1/scoreboard";
    HttpResponse slow = HttpResponse::json(liveGameScoreboard());
    slow.delayMs = kFirstAnswerDelayMs;
    server.route(nba, slow);
    server.route(epl, HttpResponse::json(R"({"events": []})"));

    QTemporaryDir scratch;
    // A fragment to be joined onto other preferences, hence the leading comma. The league list
    // holds "nba" twice and once in capitals, and the team has spaces around it; two requests in
    // all are expected from it.
    const QByteArray preferences = R"(,"showSports":true,"sportsLeagues":["nba","epl","nba","NBA"],)"
                                   R"("sportsFavouriteTeams":[" bos "],"sportsServiceURL":")"
        + server.baseUrl().toUtf8() + "\"";
    const auto environment = programHome(scratch.filePath(QStringLiteral("home")), xvfb.environment(), preferences);
    ASSERT_TRUE(environment);
    RunningProgram program;
    ASSERT_TRUE(program.start(QStringLiteral(QB_BIN_DIR "/quillbeam"), {}, *environment));

    ASSERT_TRUE(server.waitForRequests(1, RunningProgram::kWaitMs)) << program.log().toStdString();
    EXPECT_EQ(paths(server), QList<QByteArray> {nba}) << "while the first league is slow, nothing else is asked";
    ASSERT_TRUE(server.waitForRequests(2, RunningProgram::kWaitMs));
    // The condition is never true, so this is a plain wait of 500 ms in which an unwanted third
    // request could arrive.
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(paths(server), (QList<QByteArray> {nba, epl})) << "each league once, in the setting's order";

    // The closed notch widens for the two scores, drawn in white on its black.
    QImage image;
    // Holds the image by reference, so it measures the latest grab.
    auto blackRun = [&](int y) { return runAcrossCentre(image, y, kDesktopColour); };
    // Looks for one bright pixel in rows 2 to 21, from 104 to 149 pixels off the centre: columns
    // 571 to 616 on the left, 824 to 869 on the right.
    auto brightBeside = [&](bool left) {
        for (int y = 2; y < 22; ++y) {
            for (int dx = 104; dx < 150; ++dx) {
                const QColor c = image.pixelColor(kScreenWidth / 2 + (left ? -dx : dx), y);
                if (c.lightness() > 160)
                    return true;
            }
        }
        return false;
    };
    const bool shown = waitUntil(
        [&] {
            // Grabbed anew at each try, as the notch may still be widening; the null check comes
            // before any pixel is read.
            image = xvfb.grab();
            return !image.isNull() && blackRun(4) > 260 && brightBeside(true) && brightBeside(false);
        },
        RunningProgram::kWaitMs);
    // Saved before the result is checked, so a failed run leaves its picture too.
    QDir().mkpath(picturesDir());
    if (!image.isNull())
        image.save(picturesDir() + QStringLiteral("/sports-program-closed-notch.png"));
    EXPECT_TRUE(shown) << "black run " << (image.isNull() ? 0 : blackRun(4)) << "\n" << program.log().toStdString();
    EXPECT_LE(server.requests().size(), 2) << "no second refresh within the first minute";
}

} // namespace
