// The real program under a private X server, its scores from a local server: the sports
// dashboard of a live game with forty plays, its plays panel scrolled with the mouse wheel as a
// person does, down to the last play.
#include "ProgramDriver.h"
#include "support/FakeHttpServer.h"
#include "support/SportsFixtures.h"

#include <QJsonArray>

namespace {

// Enough rows to overflow the panel: the scroll check further down needs the list to stand more
// than 100 taller than the scroll area.
constexpr int kPlays = 40;

// Plays are numbered from 1 in array order while the clock runs down, so the first reads 40:00 and
// the last, number 40, reads 1:00.
QByteArray summary()
{
    QJsonArray plays;
    for (int i = 0; i < kPlays; ++i) {
        plays.append(QJsonObject {{"text", QStringLiteral("Play number %1 of the game").arg(i + 1)},
            {"period", QJsonObject {{"number", 4}}},
            {"clock", QJsonObject {{"displayValue", QStringLiteral("%1:00").arg(kPlays - i)}}},
            {"scoringPlay", false}});
    }
    return QJsonDocument(QJsonObject {{"plays", plays}}).toJson(QJsonDocument::Compact);
}

class SportsDashboardProgram : public ProgramDriver
{
protected:
    FakeHttpServer server;
};

} // namespace

TEST_F(SportsDashboardProgram, ThePlaysPanelScrollsToTheLastPlay)
{
    // Both routes are set before the program starts, so its first request already finds an answer.
    server.route("/apis/site/v2/sports/basketball/nba/scoreboard", HttpResponse::json(liveGameScoreboard()));
    server.route("/apis/site/v2/sports/basketball/nba/summary", HttpResponse::json(summary()));
    // The settings text continues a JSON object: it begins with a comma, and the last piece closes
    // the quote opened before the server's address.
    ASSERT_NO_FATAL_FAILURE(
        start(R"(,"showMusic":false,"showCalendar":false,"showMirror":false,"showTodo":false,"showSports":true,)"
              R"("sportsLeagues":["nba"],"sportsServiceURL":")"
            + server.baseUrl().toUtf8() + "\""));
    program.forgetLog();
    ASSERT_TRUE(pointTo(QPoint(kScreenWidth / 2, 10)));
    ASSERT_TRUE(program.logged("opened (nook)")) << program.log().toStdString();

    // The game's teams open the dashboard; its second segment chip is "Plays".
    std::optional<QRectF> widget;
    // A request having arrived does not mean its answer is drawn yet, which is why the next wait
    // clicks repeatedly instead of once.
    ASSERT_TRUE(waitUntil(
        [&] {
            widget = find(views(), QStringLiteral("SportsWidget"));
            return widget && widget->width() > 0 && server.requests().size() >= 1;
        },
        RunningProgram::kWaitMs))
        << program.log().toStdString();
    std::optional<QRectF> chip, scroll, list;
    // The dashboard is looked for before each click, so once it shows with a width no further
    // click lands on it.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (const std::optional<QRectF> shown = find(views(), QStringLiteral("SportsDashboard")))
                return shown->width() > 0;
            clickAt(widget->center().toPoint());
            return false;
        },
        RunningProgram::kWaitMs))
        << program.log().toStdString();
    // Index 1 picks the second chip. It is clicked again on each turn until both the scroll area
    // and the list are found.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<Placed> placed = views();
            scroll = find(placed, QStringLiteral("MaybeScroll"));
            list = find(placed, QStringLiteral("PlaysList"));
            if (scroll && list)
                return true;
            if ((chip = find(placed, QStringLiteral("DashboardChip"), 1)))
                clickAt(chip->center().toPoint());
            return false;
        },
        RunningProgram::kWaitMs))
        << program.log().toStdString();
    // Without this the wheel check could pass on its first look, with no scrolling done.
    ASSERT_GT(list->height(), scroll->height() + 100) << "forty plays run past the panel";

    // The wheel over the panel brings the last play up to the panel's bottom.
    ASSERT_TRUE(pointTo(scroll->center().toPoint()));
    // Positions are read afresh each turn because the list moves under the scroll area. Button 5
    // is the X wheel-down button, sent three times a turn until the list's bottom is within half a
    // unit of the panel's.
    EXPECT_TRUE(waitUntil(
        [&] {
            const QList<Placed> placed = views();
            scroll = find(placed, QStringLiteral("MaybeScroll"));
            list = find(placed, QStringLiteral("PlaysList"));
            if (scroll && list && list->bottom() <= scroll->bottom() + 0.5)
                return true;
            xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"), QStringLiteral("5")});
            return false;
        },
        RunningProgram::kWaitMs))
        << (list ? list->bottom() : -1) << " against " << (scroll ? scroll->bottom() : -1);
    keep(screenshot().copy(QRect(kScreenWidth / 2 - 400, 0, 800, 420)), QStringLiteral("sports-plays-scrolled"));
    // The log was forgotten before the opening, so this covers the clicks and the wheel turns:
    // none of them may close the Nook.
    EXPECT_FALSE(program.log().contains("closed")) << program.log().toStdString();
}
