/*
 * Runs scoreboard refreshes as a chain: refreshScoreboards fills m_refresh, fetchNextLeague
 * fetches one league and is called again from its callback, finishRefresh publishes the result,
 * and endRefresh clears the run and calls `done`. Timer ticks and the start-up task enter through
 * kickRefresh, which checks the setting first. Detail and standings fetches run apart from that
 * chain and fill caches keyed by game id and by league. m_fixture overrules all of it: once
 * applyFixture sets it, new fetches are refused and late detail or standings answers are dropped.
 */
#include "services/SportsController.h"

#include "core/Publish.h"
#include "core/WallClock.h"
#include "services/Settings.h"
#include "services/SportsClient.h"

#include <QPointer>
#include <algorithm>

SportsController::SportsController()
{
    // Reacts to the on/off switch alone: changed leagues or favourites start no refresh here and
    // count from the next time they are read.
    connect(&Settings::shared(), &Settings::changed, this, [this](Settings::Option option) {
        if (option == Settings::Option::showSports)
            followShowSports();
    });
    // The signal reports changes, so the setting's initial value has to be applied by hand.
    followShowSports();
    // The first refresh at construction, on the next turn, like a poll tick.
    QPointer<SportsController> weak(this);
    Scheduler::shared().schedule(0, [weak] {
        if (weak)
            weak->kickRefresh();
    });
}

// The scoreboard callback captures `this`, so its request is cancelled with the controller.
// Handles of detail and standings fetches are not held here; they belong to the callers.
SportsController::~SportsController()
{
    m_refresh.request.cancel();
}

void SportsController::followShowSports()
{
    if (!Settings::shared().showSports() || m_fixture) {
        m_poll.cancel();
        return;
    }
    // A poll that is already pending is left alone, so a repeated call does not restart its
    // interval.
    if (!m_poll.isPending())
        m_poll.scheduleRepeating(kPollIntervalMs, [this] { kickRefresh(); });
}

void SportsController::setDashboardSection(SportsDashboardSection section)
{
    publish(*this, m_dashboardSection, section, &SportsController::dashboardSectionChanged);
}

// Upper-casing here pairs with the toUpper() on team abbreviations in ordered() and
// closedNotchGame(): an entry " lal " becomes "LAL" and matches in any case. Blank entries are
// left out, so a team without an abbreviation can't count as a favourite.
QSet<QString> SportsController::favourites() const
{
    QSet<QString> set;
    for (const QString &entry : Settings::shared().sportsFavouriteTeams()) {
        const QString trimmed = trimmedBlanks(entry);
        if (!trimmed.isEmpty())
            set.insert(trimmed.toUpper());
    }
    return set;
}

// Unknown league names are skipped. The result is never empty, which finishRefresh relies on when
// it compares the failure count with the number of leagues.
QList<SportsLeague> SportsController::enabledLeagues() const
{
    QList<SportsLeague> leagues;
    for (const QString &entry : Settings::shared().sportsLeagues()) {
        // A league listed twice is fetched and shown once, at its first place: repeats would
        // list each game twice under one id and stall the pager on the copy.
        const std::optional<SportsLeague> league = SportsLeagues::fromRawValue(entry);
        if (league && !leagues.contains(*league))
            leagues.append(*league);
    }
    if (leagues.isEmpty())
        leagues = {SportsLeague::nba, SportsLeague::nfl, SportsLeague::mlb, SportsLeague::nhl};
    return leagues;
}

// Checks the setting at the moment of the call, because the start-up task or a poll tick may
// arrive after the widget was turned off. refreshScoreboards does not check it.
void SportsController::kickRefresh()
{
    if (!Settings::shared().showSports() || m_fixture)
        return;
    refreshScoreboards();
}

void SportsController::refreshScoreboards(std::function<void()> done)
{
    // A call during a running refresh is not queued: its `done` runs at once, before that refresh
    // has published its games.
    if (m_fixture || m_isRefreshing) {
        if (done)
            done();
        return;
    }
    publish(*this, m_isRefreshing, true, &SportsController::isRefreshingChanged);
    // A fresh record resets the position, the collected games and the failure count. The leagues
    // are copied in once, so a settings change midway waits for the next refresh.
    m_refresh = Refresh();
    m_refresh.leagues = enabledLeagues();
    m_refresh.done = std::move(done);
    fetchNextLeague();
}

// One league at a time, never two requests at once.
void SportsController::fetchNextLeague()
{
    if (m_refresh.next >= m_refresh.leagues.size()) {
        finishRefresh();
        return;
    }
    // The position moves on before the request starts, so the callback's call to fetchNextLeague
    // takes the following league, whether this one succeeded or failed.
    const SportsLeague league = m_refresh.leagues[m_refresh.next++];
    m_refresh.request = SportsClient::fetchScoreboard(
        league, this,
        [this](const Result<QList<SportsGame>, HttpJson::Error> &result) {
            if (result) {
                // Appended in league order, which ordered() keeps for games that tie.
                m_refresh.collected += result.value();
            } else if (result.error() == HttpJson::Error::Cancelled) {
                // A cancelled refresh drops what it collected and changes nothing else.
                endRefresh();
                return;
            } else {
                // One failing league does not stop the run; it adds no games and is counted for
                // finishRefresh.
                ++m_refresh.failures;
                m_refresh.worst = HttpJson::moreTelling(m_refresh.worst, result.error());
            }
            fetchNextLeague();
        },
        m_requestOptions);
}

void SportsController::finishRefresh()
{
    // An error is shown only if no league answered: with four leagues, three failures clear the
    // last error and four set it.
    const bool allFailed = m_refresh.failures == m_refresh.leagues.size();
    publish(*this, m_lastError,
        allFailed ? std::optional<QString>(HttpJson::failureSentence(m_refresh.worst, kServiceName)) : std::nullopt,
        &SportsController::lastErrorChanged);
    publish(*this, m_games, ordered(m_refresh.collected, favourites()), &SportsController::gamesChanged);
    // Looks for the old selection in the list just published, so m_games must be replaced before
    // this. If the game is gone, the selection moves to the first game, or to nothing when the
    // list is empty.
    const bool keepsSelection = m_selectedGameID
        && std::any_of(
            m_games.begin(), m_games.end(), [this](const SportsGame &g) { return g.id == *m_selectedGameID; });
    if (!keepsSelection) {
        publish(*this, m_selectedGameID, m_games.isEmpty() ? std::nullopt : std::optional<QString>(m_games.first().id),
            &SportsController::selectedGameIDChanged);
    }
    // Stamped for every run that got through its leagues, failures included; a cancelled run skips
    // this and keeps the earlier time.
    publish(
        *this, m_lastRefresh, std::optional<QDateTime>(WallClock::current()), &SportsController::lastRefreshChanged);
    endRefresh();
}

void SportsController::endRefresh()
{
    // `done` is moved out first because resetting m_refresh would destroy it. It runs last, with
    // the flag already down, so it may start another refresh; while the flag is up,
    // refreshScoreboards would turn it away.
    std::function<void()> done = std::move(m_refresh.done);
    m_refresh = Refresh();
    publish(*this, m_isRefreshing, false, &SportsController::isRefreshingChanged);
    if (done)
        done();
}

// Sorts by bucket, then by start time. The sort is stable, so games with equal bucket and start
// keep the order they came in.
QList<SportsGame> SportsController::ordered(QList<SportsGame> games, const QSet<QString> &favourites)
{
    auto bucket = [&favourites](const SportsGame &game) {
        // The away side decides first, then the home side.
        const bool favourite = favourites.contains(game.away.abbreviation.toUpper())
            || favourites.contains(game.home.abbreviation.toUpper());
        const int state = game.state == GameState::live ? 0 : game.state == GameState::scheduled ? 1 : 2;
        // Doubling the state leaves room for the favourite bit: a live favourite gets 0, another
        // live game 1, a scheduled favourite 2, and a final game without a favourite 5.
        return state * 2 + (favourite ? 0 : 1);
    };
    std::stable_sort(games.begin(), games.end(), [&bucket](const SportsGame &a, const SportsGame &b) {
        const int bucketA = bucket(a), bucketB = bucket(b);
        if (bucketA != bucketB)
            return bucketA < bucketB;
        return a.start < b.start;
    });
    return games;
}

// A selected id that is no longer in the list falls through to the first game, so there is a
// result whenever there are games.
std::optional<SportsGame> SportsController::selectedGame() const
{
    if (m_games.isEmpty())
        return std::nullopt;
    if (m_selectedGameID) {
        for (const SportsGame &game : m_games) {
            if (game.id == *m_selectedGameID)
                return game;
        }
    }
    return m_games.first();
}

// Also gives 0 when there are no games, so a caller can't tell an empty list from the first game
// by this value.
int SportsController::selectedIndex() const
{
    const std::optional<SportsGame> selected = selectedGame();
    if (!selected)
        return 0;
    for (qsizetype i = 0; i < m_games.size(); ++i) {
        if (m_games[i].id == selected->id)
            return int(i);
    }
    return 0;
}

void SportsController::select(int offset)
{
    if (m_games.isEmpty())
        return;
    const int count = int(m_games.size());
    // In C++ the remainder of a negative number is negative, hence the added count and second
    // remainder. With three games, stepping by -1 from index 0 gives -1, then 2; stepping by 1
    // from index 2 gives 0. The empty check above also prevents a division by zero.
    const int index = ((selectedIndex() + offset) % count + count) % count;
    publish(
        *this, m_selectedGameID, std::optional<QString>(m_games[index].id), &SportsController::selectedGameIDChanged);
}

// Returns at the first live favourite, but must scan the whole list before settling for another
// live game, as m_games may have been sorted with older favourites.
std::optional<SportsGame> SportsController::closedNotchGame() const
{
    const QSet<QString> favourite = favourites();
    std::optional<SportsGame> firstLive;
    for (const SportsGame &game : m_games) {
        if (game.state != GameState::live)
            continue;
        if (favourite.contains(game.away.abbreviation.toUpper())
            || favourite.contains(game.home.abbreviation.toUpper()))
            return game;
        if (!firstLive)
            firstLive = game;
    }
    return firstLive;
}

std::optional<GameDetail> SportsController::detail(const SportsGame &game) const
{
    const auto it = m_details.constFind(game.id);
    if (it == m_details.constEnd())
        return std::nullopt;
    return *it;
}

// The answer is stored under the game's id, the key that detail() looks up. `done` runs after a
// failure too, so it does not mean that a detail is available.
HttpJson::Handle SportsController::refreshDetail(const SportsGame &game, std::function<void()> done)
{
    if (m_fixture) {
        if (done)
            done();
        return {};
    }
    return SportsClient::fetchDetail(
        game, this,
        [this, id = game.id, done = std::move(done)](const Result<GameDetail, HttpJson::Error> &result) {
            // The fixture may have been applied while the request was under way, so the flag is
            // tested again before the canned detail could be overwritten.
            if (result && !m_fixture) {
                // The change is made on a copy, so that publish receives the old and the new cache
                // as separate values.
                QHash<QString, GameDetail> details = m_details;
                details.insert(id, result.value());
                publish(*this, m_details, details, &SportsController::detailsChanged);
            }
            if (done)
                done();
        },
        m_requestOptions);
}

HttpJson::Handle SportsController::refreshStandings(SportsLeague league, std::function<void()> done)
{
    if (m_fixture) {
        if (done)
            done();
        return {};
    }
    return SportsClient::fetchStandings(
        league, this,
        [this, league, done = std::move(done)](const Result<QList<StandingsGroup>, HttpJson::Error> &result) {
            // An empty answer counts as nothing new: the league's earlier standings stay and no
            // change is published.
            if (result && !result.value().isEmpty() && !m_fixture) {
                QHash<SportsLeague, QList<StandingsGroup>> standings = m_standings;
                standings.insert(league, result.value());
                publish(*this, m_standings, standings, &SportsController::standingsChanged);
            }
            if (done)
                done();
        },
        m_requestOptions);
}

// Takes the list as given: it is not sorted and the selection is not adjusted.
void SportsController::setGamesForTesting(const QList<SportsGame> &games)
{
    publish(*this, m_games, games, &SportsController::gamesChanged);
}

namespace {

SportsTeam fixtureTeam(const char *id, const char *abbreviation, const char *name, const char *color, const char *score,
    const char *record)
{
    SportsTeam team;
    team.id = QString::fromLatin1(id);
    team.abbreviation = QString::fromLatin1(abbreviation);
    team.name = QString::fromLatin1(name);
    team.color = colorFromHexString(QString::fromLatin1(color));
    team.score = QString::fromLatin1(score);
    team.record = QString::fromLatin1(record);
    return team;
}

SportsGame fixtureGame(const char *id, SportsLeague league, GameState state, const char *detail, QDateTime start,
    std::optional<QString> venue, SportsTeam away, SportsTeam home)
{
    SportsGame game;
    game.id = QString::fromLatin1(id);
    game.league = league;
    game.state = state;
    game.detail = QString::fromUtf8(detail);
    game.start = std::move(start);
    game.venue = std::move(venue);
    game.away = std::move(away);
    game.home = std::move(home);
    return game;
}

// The scores run backwards from 104-108 at p1 to 102-103 at p7. The newest play has to agree with
// the clock and score of "fixture-nba" in applyFixture.
GameDetail fixtureDetail(const QDateTime &now)
{
    GameDetail detail;
    // The values are the label, the away side, then the home side, so the Lakers come first here.
    detail.compare = {{"FG%", "47.1", "51.3"}, {"3PT%", "35.7", "41.2"}, {"FT%", "80.0", "88.9"}, {"REB", "39", "44"},
        {"AST", "22", "27"}, {"TO", "13", "9"}};
    const QString fourth = QStringLiteral("4th");
    detail.plays = {
        {"p1", fourth, "2:31", "G. Ferris makes 26-foot three point jumper (O. Brandt assists)", true, "104", "108"},
        {"p2", fourth, "2:49", "T. Marsh makes driving layup", true, "104", "105"},
        {"p3", fourth, "3:04", "E. Navarro defensive rebound", false, "102", "105"},
        {"p4", fourth, "3:06", "K. Idris misses 12-foot jumper", false, "102", "105"},
        {"p5", fourth, "3:22", "M. Quade makes free throw 2 of 2", true, "102", "105"},
        {"p6", fourth, "3:22", "M. Quade makes free throw 1 of 2", true, "102", "104"},
        {"p7", fourth, "3:22", "B. Lowell shooting foul", false, "102", "103"},
    };
    // Both tables share these labels, so each player needs exactly four values in this order.
    const QList<QString> labels {"PTS", "REB", "AST", "MIN"};
    detail.players = {
        {"LAL", QString(), labels,
            {{"l1", "T. Marsh", "SF", {"31", "8", "9", "36"}}, {"l2", "K. Idris", "PF", {"24", "13", "3", "35"}},
                {"l3", "B. Lowell", "SG", {"18", "4", "5", "33"}}, {"l4", "N. Carver", "PG", {"14", "2", "4", "29"}},
                {"l5", "H. Sato", "PF", {"9", "6", "1", "24"}}}},
        {"BOS", QString(), labels,
            {{"b1", "G. Ferris", "SF", {"33", "10", "6", "37"}}, {"b2", "M. Quade", "SG", {"27", "6", "4", "35"}},
                {"b3", "E. Navarro", "PG", {"15", "5", "7", "34"}}, {"b4", "V. Kessler", "C", {"14", "9", "2", "28"}},
                {"b5", "O. Brandt", "PG", {"11", "5", "6", "31"}}}},
    };
    detail.fetchedAt = now;
    return detail;
}

QList<StandingsGroup> fixtureStandings()
{
    // The abbreviation doubles as the row's id, so it must be unique within a group. The logo
    // stays unset.
    auto row = [](int rank, const char *abbreviation, const char *name, QList<QString> values) {
        StandingsRow r;
        r.id = QString::fromLatin1(abbreviation);
        r.rank = rank;
        r.abbreviation = QString::fromLatin1(abbreviation);
        r.name = QString::fromLatin1(name);
        r.values = std::move(values);
        return r;
    };
    const QList<QString> labels {"W", "L", "PCT", "GB"};
    return {
        {"east", "Eastern Conference", labels,
            {row(1, "BOS", "Celtics", {"47", "16", ".746", "-"}), row(2, "NYK", "Knicks", {"42", "21", ".667", "5"}),
                row(3, "CLE", "Cavaliers", {"41", "22", ".651", "6"}),
                row(4, "MIL", "Bucks", {"38", "25", ".603", "9"}), row(5, "ORL", "Magic", {"36", "27", ".571", "11"}),
                row(6, "IND", "Pacers", {"35", "28", ".556", "12"})}},
        {"west", "Western Conference", labels,
            {row(1, "OKC", "Thunder", {"48", "15", ".762", "-"}), row(2, "DEN", "Nuggets", {"43", "20", ".683", "5"}),
                row(3, "LAL", "Lakers", {"41", "22", ".651", "7"}),
                row(4, "MIN", "Timberwolves", {"40", "23", ".635", "8"}),
                row(5, "HOU", "Rockets", {"39", "24", ".619", "9"}),
                row(6, "GSW", "Warriors", {"36", "27", ".571", "12"})}},
    };
}

} // namespace

// The flag goes up before anything is cancelled or published, so code reached from those steps
// already sees the fixture. The games skip ordered() and are therefore written in display order:
// live, scheduled, final.
void SportsController::applyFixture()
{
    m_fixture = true;
    m_poll.cancel();
    m_refresh.request.cancel();
    const QDateTime now = WallClock::current();
    const QList<SportsGame> games {
        fixtureGame("fixture-nba", SportsLeague::nba, GameState::live, "4th - 2:31", now, QStringLiteral("TD Garden"),
            fixtureTeam("13", "LAL", "Lakers", "552583", "104", "41-22"),
            fixtureTeam("2", "BOS", "Celtics", "008348", "108", "47-16")),
        fixtureGame("fixture-nfl", SportsLeague::nfl, GameState::scheduled, "Sun 4:25 PM", now.addSecs(86400),
            std::nullopt, fixtureTeam("12", "KC", "Chiefs", "E31837", "0", "2-0"),
            fixtureTeam("2", "BUF", "Bills", "00338D", "0", "1-1")),
        fixtureGame("fixture-mlb", SportsLeague::mlb, GameState::final, "Final", now.addSecs(-10800), std::nullopt,
            fixtureTeam("26", "SF", "Giants", "FD5A1E", "2", "71-68"),
            fixtureTeam("23", "PIT", "Pirates", "27251F", "5", "60-79")),
    };
    publish(*this, m_games, games, &SportsController::gamesChanged);
    // Comes after the games, so the id already names a game in the list when the selection is
    // published.
    publish(*this, m_selectedGameID, std::optional<QString>(QStringLiteral("fixture-nba")),
        &SportsController::selectedGameIDChanged);
    QHash<QString, GameDetail> details = m_details;
    // Must use the same id as the live game above, or detail() finds nothing for it.
    details.insert(QStringLiteral("fixture-nba"), fixtureDetail(now));
    publish(*this, m_details, details, &SportsController::detailsChanged);
    QHash<SportsLeague, QList<StandingsGroup>> standings = m_standings;
    standings.insert(SportsLeague::nba, fixtureStandings());
    publish(*this, m_standings, standings, &SportsController::standingsChanged);
    publish(*this, m_lastRefresh, std::optional<QDateTime>(now), &SportsController::lastRefreshChanged);
}
