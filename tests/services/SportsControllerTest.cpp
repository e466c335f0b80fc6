// The sports controller: refreshes over a local server, ordering, selection, the closed
// notch's game, details, standings, the poll and the render fixture.
#include "SportsFixture.h"

#include "services/SportsClient.h"

namespace {

using Sports = SportsFixture;

// Drives the shared SportsController against a local server and checks what it keeps of the
// answers. A typical test enables leagues, sets the server's routes or default answer, runs
// refresh() and reads back games, selection and error. Polls fire on the scheduler's virtual time
// while HTTP answers arrive in real time, so poll tests alternate advance() with waitUntil().
// Where nothing may happen, a test pauses on a predicate that is never true and then checks that
// the requests or the stored data are unchanged.
HttpResponse movedTo(const QString &address)
{
    HttpResponse moved = HttpResponse::withStatus(302);
    moved.headers.append(qMakePair(QByteArray("Location"), address.toUtf8()));
    return moved;
}

// The first call constructs the controller, so a test sets whatever matters at construction before
// it.
SportsController &sports()
{
    return SportsController::shared();
}

TEST_F(Sports, EveryLeagueFailingSaysWhetherTheServiceAnswered)
{
    struct Case
    {
        const char *name;
        HttpResponse response;
        const char *expected;
    };
    // The answer is set as the server's default, so all three leagues fail alike. For the loop,
    // /loop itself answers with the redirect to /loop, and following ends only at the redirect
    // limit.
    const Case cases[] = {
        {"no HTTP answer", HttpResponse::junk(), "Couldn't reach the scores service."},
        {"server error", HttpResponse::withStatus(500), "The scores service refused the request."},
        {"too many requests", HttpResponse::withStatus(429), "The scores service is busy; trying again later."},
        {"unavailable", HttpResponse::withStatus(503), "The scores service is busy; trying again later."},
        {"a redirect loop", movedTo(server.baseUrl() + QStringLiteral("/loop")),
            "The scores service kept redirecting."},
        {"a redirect to plain http", movedTo(QStringLiteral("http://example.com/scores")),
            "The scores service sent the request on to an address Quillbeam does not follow."},
        {"a redirect to a file", movedTo(QStringLiteral("file:///etc/passwd")),
            "The scores service sent the request on to an address Quillbeam does not follow."},
        {"no answer in time", HttpResponse::stall(), "The scores service did not answer in time."},
    };
    enable({"nba", "nfl", "mlb"});
    // Leagues are asked one after another, so stalled answers add up: three leagues at 300 each
    // make about 900 for that case.
    sports().setRequestTimeoutForTesting(300);
    // One controller goes through all cases in turn. The redirect case follows two busy ones and
    // expects a sentence of its own, so a busy answer from withStatus() must not hold back the
    // next refresh.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.setDefault(c.response);
        ASSERT_TRUE(refresh());
        EXPECT_EQ(sports().lastError(), QString::fromUtf8(c.expected));
        EXPECT_TRUE(sports().games().isEmpty());
        EXPECT_EQ(sports().selectedGameID(), std::nullopt);
        // The time of the last refresh is set even when no league answered.
        EXPECT_EQ(sports().lastRefresh(), wallClock->now());
        EXPECT_FALSE(sports().isRefreshing());
    }
}

TEST_F(Sports, ABusyServiceIsNotAskedBeforeItsRetryAfter)
{
    enable({"nba", "nfl", "mlb"});
    // The header asks for 3600 seconds, which is sixty polls of one minute.
    server.setDefault(HttpResponse::retryAfter(429, "3600"));
    ASSERT_TRUE(refresh());
    EXPECT_EQ(server.requests().size(), 1) << "the other leagues wait too: they share the host";
    EXPECT_EQ(sports().lastError(), QStringLiteral("The scores service is busy; trying again later."));
    // The good answer is in place before the wait starts, so a request sent too early would show
    // in the request count.
    server.route(scoreboardPath("basketball/nba"), scoreboard({event("n1", "in", "LAL", "BOS")}));
    // An hour of polls, each a refresh that asks nothing.
    for (int minute = 1; minute < 60; ++minute) {
        scheduler->advance(SportsController::kPollIntervalMs);
        // A refresh that starts while another runs does nothing, so each one has to be over before
        // the next poll is due.
        ASSERT_TRUE(waitUntil([] { return !sports().isRefreshing(); }));
    }
    EXPECT_EQ(server.requests().size(), 1);
    // The sixtieth poll falls exactly on the end of the hour and must already ask again.
    scheduler->advance(SportsController::kPollIntervalMs);
    ASSERT_TRUE(waitUntil([] { return sports().games().size() == 1; }));
    EXPECT_EQ(sports().lastError(), std::nullopt);
}

TEST_F(Sports, OneLeagueAnsweringIsEnoughAndFailuresStaySilent)
{
    enable({"nba", "nfl", "mlb"});
    // Keeps the stalled league short, since the one after it is asked only when its request has
    // timed out.
    sports().setRequestTimeoutForTesting(300);
    server.route(scoreboardPath("basketball/nba"), HttpResponse::junk());
    server.route(scoreboardPath("football/nfl"), HttpResponse::stall());
    server.route(scoreboardPath("baseball/mlb"), scoreboard({event("m1", "in", "SF", "PIT")}));
    ASSERT_TRUE(refresh());
    EXPECT_EQ(gameIds(), QStringList {"m1"});
    EXPECT_EQ(sports().lastError(), std::nullopt);
    QList<QByteArray> order = requestedPaths();
    // std::unique drops only neighbouring repeats, so retries of one league collapse into one
    // entry while a league asked again after another would still show up.
    order.erase(std::unique(order.begin(), order.end()), order.end()); // Qt retries a garbled answer
    EXPECT_EQ(order,
        (QList<QByteArray> {
            scoreboardPath("basketball/nba"), scoreboardPath("football/nfl"), scoreboardPath("baseball/mlb")}))
        << "one league after another, in the setting's order";
}

TEST_F(Sports, AGoodRefreshClearsTheError)
{
    enable({"nba"});
    server.setDefault(HttpResponse::withStatus(404));
    ASSERT_TRUE(refresh());
    ASSERT_TRUE(sports().lastError());
    // An empty scoreboard is still a good answer: it brings no games, yet it clears the error.
    server.route(scoreboardPath("basketball/nba"), scoreboard({}));
    ASSERT_TRUE(refresh());
    EXPECT_EQ(sports().lastError(), std::nullopt);
    EXPECT_TRUE(sports().games().isEmpty());
}

TEST_F(Sports, LeaguesAreExactKeysEachFetchedOnce)
{
    struct Case
    {
        QStringList setting;
        QList<SportsLeague> expected;
    };
    // Keys match exactly, without trimming or a change of case, and a repeat is dropped. When no
    // valid key is left, as in the second and third case, the four default leagues apply. The last
    // case shows that the order of the setting is kept.
    const std::vector<Case> cases {
        {{"nba", "epl", "nba", "NBA"}, {SportsLeague::nba, SportsLeague::epl}},
        {{"NBA", " nba", "cricket"}, {SportsLeague::nba, SportsLeague::nfl, SportsLeague::mlb, SportsLeague::nhl}},
        {{}, {SportsLeague::nba, SportsLeague::nfl, SportsLeague::mlb, SportsLeague::nhl}},
        {{"ucl", "wnba"}, {SportsLeague::ucl, SportsLeague::wnba}},
    };
    for (const Case &c : cases) {
        Settings::shared().setSportsLeagues(c.setting);
        EXPECT_EQ(sports().enabledLeagues(), c.expected) << c.setting.join(u',').toStdString();
    }
    enable({"nba", "epl", "nba"});
    server.setDefault(scoreboard({}));
    ASSERT_TRUE(refresh());
    // Three entries lead to two requests: the fetch uses the cleaned list and not the raw setting.
    EXPECT_EQ(requestedPaths(), (QList<QByteArray> {scoreboardPath("basketball/nba"), scoreboardPath("soccer/eng.1")}));
}

TEST_F(Sports, FavouritesAreTrimmedAndUpperCased)
{
    // Unlike league keys, team names are forgiving: " lal" with a tab becomes LAL, and entries of
    // nothing but white space vanish.
    Settings::shared().setSportsFavouriteTeams({" lal\t", "\t", "Bos", "  "});
    EXPECT_EQ(sports().favourites(), (QSet<QString> {"LAL", "BOS"}));
}

TEST_F(Sports, OrderIsLiveScheduledFinalWithFavouritesFirstThenStart)
{
    auto game = [](const char *id, GameState state, const char *away, const char *home, int minutes) {
        SportsGame g;
        g.id = QString::fromLatin1(id);
        g.state = state;
        g.away.abbreviation = QString::fromLatin1(away);
        g.home.abbreviation = QString::fromLatin1(home);
        // Minutes count from 19:00, so 90 means a start at 20:30.
        g.start = QDateTime(QDate(2024, 3, 10), QTime(19, 0), Qt::UTC).addSecs(minutes * 60);
        return g;
    };
    const QList<SportsGame> games {
        game("final-late", GameState::final, "A", "B", 30),
        game("final-early", GameState::final, "C", "D", 0),
        game("sched", GameState::scheduled, "E", "F", 0),
        game("live-early", GameState::live, "G", "H", 0),
        game("live-fav-late", GameState::live, "I", "lal", 90),
        game("final-fav", GameState::final, "J", "LAL", 200),
        game("sched-fav", GameState::scheduled, "LAL", "K", 300),
        game("live-same-start", GameState::live, "M", "N", 0),
    };
    QStringList ids;
    // State comes first, then favourites, then start. The live favourite leads although it starts
    // 90 minutes later, and its lower-case "lal" still matches LAL. A favourite does not leave its
    // state, so final-fav stays behind sched. The two live games with equal starts keep their
    // input order, which needs a stable sort.
    for (const SportsGame &g : SportsController::ordered(games, {"LAL"}))
        ids << g.id;
    EXPECT_EQ(ids,
        (QStringList {"live-fav-late", "live-early", "live-same-start", "sched-fav", "sched", "final-fav",
            "final-early", "final-late"}));
}

TEST_F(Sports, SelectionSurvivesRefreshesThatStillListIt)
{
    enable({"nba"});
    // The states "in", "pre" and "post" become live, scheduled and final, so this list is already
    // in display order.
    server.route(scoreboardPath("basketball/nba"),
        scoreboard({event("1", "in", "A", "B"), event("2", "pre", "C", "D"), event("3", "post", "E", "F")}));
    ASSERT_TRUE(refresh());
    EXPECT_EQ(sports().selectedGameID(), QStringLiteral("1"));
    sports().select(1);
    EXPECT_EQ(sports().selectedGameID(), QStringLiteral("2"));

    // Game 2 goes live and moves to the front: it stays selected.
    server.route(scoreboardPath("basketball/nba"),
        scoreboard({event("1", "in", "A", "B", 10), event("2", "in", "C", "D"), event("3", "post", "E", "F")}));
    ASSERT_TRUE(refresh());
    // Both games are live now, and game 1, which carries the extra 10, falls behind game 2.
    EXPECT_EQ(gameIds(), (QStringList {"2", "1", "3"}));
    EXPECT_EQ(sports().selectedGameID(), QStringLiteral("2"));
    // The selection is held by id and the index is derived from it: the same game moves from index
    // 1 to 0.
    EXPECT_EQ(sports().selectedIndex(), 0);

    server.route(
        scoreboardPath("basketball/nba"), scoreboard({event("3", "post", "E", "F"), event("4", "pre", "G", "H")}));
    ASSERT_TRUE(refresh());
    // Game 4 comes second in the answer but first in the list, because scheduled games go before
    // final ones.
    EXPECT_EQ(sports().selectedGameID(), QStringLiteral("4")) << "gone: the first game";
}

TEST_F(Sports, SelectWrapsAtBothEnds)
{
    EXPECT_EQ(sports().selectedGame(), std::nullopt);
    sports().select(1);
    EXPECT_EQ(sports().selectedGameID(), std::nullopt);
    // The index is 0 even with no games, so it may be used on the list only when the list is not
    // empty.
    EXPECT_EQ(sports().selectedIndex(), 0);
    sports().applyFixture();
    ASSERT_EQ(sports().selectedIndex(), 0);
    // The fixture has three games: one step back from 0 lands on 2, and one step on from 2 lands
    // on 0 again.
    sports().select(-1);
    EXPECT_EQ(sports().selectedGameID(), QStringLiteral("fixture-mlb"));
    EXPECT_EQ(sports().selectedIndex(), 2);
    sports().select(1);
    EXPECT_EQ(sports().selectedGameID(), QStringLiteral("fixture-nba"));
}

TEST_F(Sports, TheClosedNotchShowsALiveGameFavouritesFirst)
{
    auto game = [](const char *id, GameState state, const char *away, const char *home) {
        SportsGame g;
        g.id = QString::fromLatin1(id);
        g.state = state;
        g.away.abbreviation = QString::fromLatin1(away);
        g.home.abbreviation = QString::fromLatin1(home);
        return g;
    };
    // Both games involve BOS, so the empty result below comes from their states and not from a
    // lack of favourites.
    sports().setGamesForTesting(
        {game("s", GameState::scheduled, "BOS", "NYK"), game("f", GameState::final, "BOS", "A")});
    Settings::shared().setSportsFavouriteTeams({"bos"});
    EXPECT_EQ(sports().closedNotchGame(), std::nullopt) << "no live game, whatever the favourites";

    sports().setGamesForTesting({game("l1", GameState::live, "A", "B"), game("l2", GameState::live, "C", "bos")});
    // The second game wins because its home team matches, with setting and game both in lower
    // case. Without favourites the first live game is taken.
    EXPECT_EQ(sports().closedNotchGame()->id, QStringLiteral("l2"));
    Settings::shared().setSportsFavouriteTeams({});
    EXPECT_EQ(sports().closedNotchGame()->id, QStringLiteral("l1")) << "favourites are read on every call";
}

TEST_F(Sports, ARefreshWhileOneRunsDoesNothing)
{
    enable({"nba"});
    server.route(scoreboardPath("basketball/nba"), scoreboard({event("1", "in", "A", "B")}));
    bool firstOver = false, secondOver = false;
    sports().refreshScoreboards([&] { firstOver = true; });
    EXPECT_TRUE(sports().isRefreshing());
    sports().refreshScoreboards([&] { secondOver = true; });
    // The second callback runs inside the call, while the first refresh is still under way. It
    // says that the call is over, not that the games are fresh.
    EXPECT_TRUE(secondOver) << "returns at once";
    ASSERT_TRUE(waitUntil([&] { return firstOver; }));
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(Sports, ThePollRunsOnlyWhileTheWidgetIsOn)
{
    server.setDefault(scoreboard({}));
    // Sets the league without turning the widget on, so the polls below have something to fetch
    // but must not do it.
    Settings::shared().setSportsLeagues({"nhl"});
    sports();
    scheduler->advance(3 * SportsController::kPollIntervalMs);
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(server.requests().isEmpty()) << "off: no refresh at construction nor later";
    EXPECT_FALSE(scheduler->hasPending()) << "and no timer waking up";

    Settings::shared().setShowSports(true);
    scheduler->advance(SportsController::kPollIntervalMs);
    ASSERT_TRUE(server.waitForRequests(1));
    // The refresh has to finish first, or the next poll would find one running and send nothing.
    ASSERT_TRUE(waitUntil([] { return !sports().isRefreshing(); }));
    scheduler->advance(SportsController::kPollIntervalMs);
    ASSERT_TRUE(server.waitForRequests(2));
    ASSERT_TRUE(waitUntil([] { return !sports().isRefreshing(); }));

    Settings::shared().setShowSports(false);
    scheduler->advance(5 * SportsController::kPollIntervalMs);
    // An explicit kick must be ignored as well while the widget is off. The count stays at the two
    // requests made while it was on.
    sports().kickRefresh();
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(Sports, ConstructionRefreshesWhenTheWidgetIsOn)
{
    enable({"nba"});
    server.route(scoreboardPath("basketball/nba"), scoreboard({event("1", "in", "A", "B")}));
    sports();
    // Runs what construction has queued without moving time on, so the refresh seen here cannot
    // come from the poll.
    scheduler->runDue();
    ASSERT_TRUE(waitUntil([] { return sports().lastRefresh().has_value(); }));
    EXPECT_EQ(gameIds(), QStringList {"1"});
}

TEST_F(Sports, DetailsAreStoredPerGameAndFailuresKeepThem)
{
    SportsGame game;
    // Left unescaped, this id would split the query into two items. Escaped, & turns into %26 and
    // = into %3D.
    game.id = QStringLiteral("401&x=1");
    game.league = SportsLeague::nhl;
    const QByteArray path = "/apis/site/v2/sports/hockey/nhl/summary";
    server.route(path, HttpResponse::json(R"({"plays": [{"text": "Goal", "scoringPlay": true}]})"));
    sports().refreshDetail(game);
    ASSERT_TRUE(waitUntil([&] { return sports().detail(game).has_value(); }));
    EXPECT_EQ(sports().detail(game)->plays.first().text, QStringLiteral("Goal"));
    EXPECT_EQ(sports().detail(game)->fetchedAt, wallClock->now());
    EXPECT_EQ(server.requests().first().query, "event=401%26x%3D1") << "the id is one query item";

    server.route(path, HttpResponse::withStatus(500));
    sports().refreshDetail(game);
    ASSERT_TRUE(server.waitForRequests(2));
    // waitForRequests() only says that the request reached the server. The pause lets the failure
    // come back before the stored detail is checked.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(sports().detail(game)->plays.first().text, QStringLiteral("Goal"));
}

TEST_F(Sports, ACancelledDetailFetchStoresNothing)
{
    SportsGame game;
    game.id = QStringLiteral("7");
    server.route("/apis/site/v2/sports/basketball/nba/summary", HttpResponse::stall());
    HttpJson::Handle handle = sports().refreshDetail(game);
    // Cancels only once the server holds the request, so the cancel hits a fetch that is under way
    // and not one still waiting to start.
    ASSERT_TRUE(server.waitForRequests(1));
    handle.cancel();
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(sports().details().isEmpty());
}

TEST_F(Sports, EmptyStandingsLeaveTheFormerOnes)
{
    const QByteArray path = "/apis/v2/sports/soccer/eng.1/standings";
    server.route(path, HttpResponse::fixture(QStringLiteral("sports/standings-root.json")));
    sports().refreshStandings(SportsLeague::epl);
    ASSERT_TRUE(waitUntil([] { return sports().standings().contains(SportsLeague::epl); }));
    // The answer is valid JSON with a good status but holds no standings. It must not replace the
    // group that is already stored.
    server.route(path, HttpResponse::json("{}"));
    sports().refreshStandings(SportsLeague::epl);
    ASSERT_TRUE(server.waitForRequests(2));
    waitUntil([] { return false; }, 100);
    ASSERT_EQ(sports().standings().value(SportsLeague::epl).size(), 1);
}

TEST_F(Sports, TheFixtureFillsEverythingAndFetchesNothingAfterwards)
{
    enable({"nba"});
    // A real fetch would bring game 1 and push out the fixture's games, so the ids at the end
    // would show it.
    server.setDefault(scoreboard({event("1", "in", "A", "B")}));
    sports().applyFixture();
    EXPECT_EQ(gameIds(), (QStringList {"fixture-nba", "fixture-nfl", "fixture-mlb"}));
    const SportsGame nba = sports().games().first();
    EXPECT_EQ(nba.away.abbreviation, QStringLiteral("LAL"));
    EXPECT_EQ(nba.away.score, QStringLiteral("104"));
    EXPECT_EQ(nba.home.color, QColor(0x00, 0x83, 0x48));
    EXPECT_EQ(nba.venue, QStringLiteral("TD Garden"));
    // The second game starts 86400 seconds, one day, after the fixture's clock.
    EXPECT_EQ(sports().games()[1].start, wallClock->now().addSecs(86400));
    EXPECT_EQ(sports().selectedGameID(), QStringLiteral("fixture-nba"));
    ASSERT_TRUE(sports().detail(nba));
    EXPECT_EQ(sports().detail(nba)->compare.size(), 6);
    EXPECT_EQ(sports().detail(nba)->plays.size(), 7);
    EXPECT_EQ(sports().detail(nba)->players.size(), 2);
    ASSERT_EQ(sports().standings().value(SportsLeague::nba).size(), 2);
    // This is the third row of the second group, so the order inside the fixture's standings
    // matters.
    EXPECT_EQ(sports().standings().value(SportsLeague::nba)[1].rows[2].abbreviation, QStringLiteral("LAL"));
    EXPECT_EQ(sports().closedNotchGame()->id, QStringLiteral("fixture-nba"));

    // From here on the poll, the kick, a plain refresh, a detail and a standings call are tried in
    // turn, and none may reach the server.
    scheduler->advance(3 * SportsController::kPollIntervalMs);
    sports().kickRefresh();
    // The refresh still reports that it is over, so a caller waiting for its callback does not
    // hang in fixture mode.
    EXPECT_TRUE(refresh());
    sports().refreshDetail(nba);
    sports().refreshStandings(SportsLeague::nfl);
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(gameIds().first(), QStringLiteral("fixture-nba"));
}

} // namespace
