// Reading the scores service's answers: records, dates, colours, summaries and standings.
#include "core/IcuFormat.h"
#include "services/SportsClient.h"
#include "support/FakeHttpServer.h"
#include "support/FakeWallClock.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// A file that does not open fails the test by name but does not stop it, because ASSERT cannot be
// used in a function that returns a value. The parse then runs on empty data, so more failures may
// follow from the same cause.
JSON fixture(const QString &name)
{
    QFile file(FakeHttpServer::fixturePath(QStringLiteral("sports/") + name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return JSON::parse(file.readAll());
}

QDateTime utc(int year, int month, int day, int hour, int minute)
{
    // Fixed to UTC so that expected times do not depend on the time zone of the machine.
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC);
}

TEST(SportsLeagues, KeysAreExactAndEveryLeagueIsDistinct)
{
    // Sets drop duplicates, so a set as large as the list of leagues proves that no two leagues
    // share a raw value, path or short name.
    QSet<QString> raw, paths, names;
    for (SportsLeague league : SportsLeagues::allCases()) {
        EXPECT_EQ(SportsLeagues::fromRawValue(SportsLeagues::rawValue(league)), league);
        raw.insert(SportsLeagues::rawValue(league));
        paths.insert(SportsLeagues::path(league));
        names.insert(SportsLeagues::shortName(league));
    }
    // The loop picks up a new league by itself through allCases(), but the four sizes here have to
    // be raised by hand.
    EXPECT_EQ(SportsLeagues::allCases().size(), 13);
    EXPECT_EQ(raw.size(), 13);
    EXPECT_EQ(paths.size(), 13);
    EXPECT_EQ(names.size(), 13);
    // The lookup neither folds case nor trims, so a key stored in a slightly different form gives
    // no league.
    EXPECT_EQ(SportsLeagues::fromRawValue(QStringLiteral("NBA")), std::nullopt);
    EXPECT_EQ(SportsLeagues::fromRawValue(QStringLiteral(" nba")), std::nullopt);
    EXPECT_EQ(SportsLeagues::path(SportsLeague::epl), QStringLiteral("soccer/eng.1"));
    EXPECT_EQ(SportsDashboardSections::rawValue(SportsDashboardSection::standings), QStringLiteral("Standings"));
}

TEST(SportsRecords, AnyChangedFieldMakesGamesUnequal)
{
    // Each variant below is a copy of this game with one field changed, so a failing line points
    // to the field that the comparison leaves out.
    SportsGame game;
    game.id = QStringLiteral("1");
    game.home.color = QColor(1, 2, 3);
    SportsGame scored = game;
    scored.home.score = QStringLiteral("3");
    EXPECT_NE(game, scored);
    SportsGame colourless = game;
    colourless.home.color.reset();
    EXPECT_NE(game, colourless);
    SportsGame emptyRecord = game;
    // An optional that holds a null string still has a value, so it differs from the absent record
    // of the original.
    emptyRecord.away.record = QString();
    EXPECT_NE(game, emptyRecord);
    EXPECT_EQ(game, SportsGame(game));
}

TEST(TeamColour, ReadsSixHexDigitsOnly)
{
    // Spaces and tabs around the text are trimmed but line breaks are not, and one leading # is
    // dropped. Six characters must remain. A sign counts as one of them and is read as part of the
    // number: "+12345" is 0x012345, or 01, 23, 45, and "-00000" is zero and so black, while
    // "-12345" is negative and gives no colour.
    const std::vector<std::pair<QString, std::optional<QColor>>> cases {
        {QStringLiteral("552583"), QColor(0x55, 0x25, 0x83)},
        {QStringLiteral("#00338d"), QColor(0x00, 0x33, 0x8d)},
        {QStringLiteral(" \tE31837\t "), QColor(0xe3, 0x18, 0x37)},
        {QStringLiteral("+12345"), QColor(0x01, 0x23, 0x45)},
        {QStringLiteral("-00000"), QColor(0, 0, 0)},
        {QStringLiteral("-12345"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("#"), std::nullopt},
        {QStringLiteral("fff"), std::nullopt},
        {QStringLiteral("12345"), std::nullopt},
        {QStringLiteral("1234567"), std::nullopt},
        {QStringLiteral("11223344"), std::nullopt},
        {QStringLiteral("##123456"), std::nullopt},
        {QStringLiteral("12345g"), std::nullopt},
        {QStringLiteral("\n123456"), std::nullopt},
        {QStringLiteral("123456\n"), std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(colorFromHexString(text), expected) << text.toStdString();
}

TEST(SportsParsing, EventDatesReadWithOrWithoutSecondsAndNothingLooser)
{
    EXPECT_EQ(SportsClient::parseEventDate(QStringLiteral("2024-03-10T19:30Z")), utc(2024, 3, 10, 19, 30));
    EXPECT_EQ(SportsClient::parseEventDate(QStringLiteral("2024-03-10T19:30:00Z")), utc(2024, 3, 10, 19, 30));
    // An offset is converted, not ignored: 21:30 at two hours ahead of UTC is 19:30 UTC.
    EXPECT_EQ(SportsClient::parseEventDate(QStringLiteral("2024-03-10T21:30:00+02:00")), utc(2024, 3, 10, 19, 30));
    // Fractions of a second, a missing zone, a date alone and month 13 give no date at all, where
    // a looser reader might guess one.
    for (const char *text : {"2024-03-10T19:30:00.250Z", "2024-03-10T19:30:00", "2024-03-10", "2024-03-10T19:30",
             "yesterday", "2024-13-10T19:30Z", ""})
        EXPECT_EQ(SportsClient::parseEventDate(QString::fromLatin1(text)), std::nullopt) << text;
}

TEST(SportsParsing, ScoreboardSidesIdsDatesAndFallbacks)
{
    // Pinned to the morning after the games, so a start that fell back to the current time cannot
    // be confused with the 10 March start of the other two games.
    ScopedWallClock clock(utc(2024, 3, 11, 8, 0));
    const QList<SportsGame> games
        = SportsClient::parseScoreboard(fixture(QStringLiteral("scoreboard-nba.json")), SportsLeague::nba);
    // ASSERT and not EXPECT, because the lines below index games[0] to games[2] and would run past
    // the end of a shorter list.
    ASSERT_EQ(games.size(), 3) << "an event with one side or without an id is skipped";

    const SportsGame &live = games[0];
    EXPECT_EQ(live.id, QStringLiteral("401585")) << "a numeric id reads as its decimal text";
    EXPECT_EQ(live.league, SportsLeague::nba);
    EXPECT_EQ(live.state, GameState::live);
    EXPECT_EQ(live.detail, QStringLiteral("4th - 2:31"));
    EXPECT_EQ(live.start, utc(2024, 3, 10, 19, 30));
    EXPECT_EQ(live.venue, QStringLiteral("TD Garden"));
    EXPECT_EQ(live.away.abbreviation, QStringLiteral("LAL")) << "sides by homeAway, not by position";
    EXPECT_EQ(live.away.color, QColor(0x55, 0x25, 0x83));
    EXPECT_EQ(live.away.record, QStringLiteral("41-22"));
    EXPECT_EQ(live.away.logoURL, std::nullopt);
    EXPECT_EQ(live.home.abbreviation, QStringLiteral("BOS"));
    EXPECT_EQ(live.home.name, QStringLiteral("Celtics"));
    EXPECT_EQ(live.home.score, QStringLiteral("108"));
    // The text has no scheme, so it forms a relative URL, and the parser hands it on unchanged.
    EXPECT_EQ(live.home.logoURL, QUrl(QStringLiteral("LOGO_ROOT/bos.png")));

    const SportsGame &scheduled = games[1];
    EXPECT_EQ(scheduled.state, GameState::scheduled);
    EXPECT_EQ(scheduled.start, utc(2024, 3, 10, 19, 30)) << "the date with seconds reads through the fallback";
    // The expected line is built with the client's own skeleton and not written out, since a
    // localized local time varies with the locale and time zone of the machine.
    EXPECT_EQ(
        scheduled.detail, IcuFormat::localized(scheduled.start, QString::fromLatin1(SportsClient::kStartSkeleton)))
        << "a scheduled game's line is its local start, whatever the service says";
    EXPECT_EQ(scheduled.venue, std::nullopt);
    EXPECT_EQ(scheduled.away.id, QStringLiteral("99"));
    EXPECT_EQ(scheduled.away.abbreviation, QStringLiteral("Knicks"));
    EXPECT_EQ(scheduled.away.color, std::nullopt);
    EXPECT_EQ(scheduled.away.logoURL, std::nullopt) << "text that is no URL";
    EXPECT_EQ(scheduled.away.score, QStringLiteral("0"));
    EXPECT_EQ(scheduled.away.record, std::nullopt);
    EXPECT_EQ(scheduled.home.abbreviation, QStringLiteral("?"));
    EXPECT_EQ(scheduled.home.name, QStringLiteral("Miami Heat"));
    // A UUID is random, so its length is what can be checked: 32 hex digits and 4 hyphens, without
    // braces.
    EXPECT_EQ(scheduled.home.id.size(), 36) << "a made-up UUID";

    const SportsGame &finished = games[2];
    EXPECT_EQ(finished.state, GameState::final);
    EXPECT_EQ(finished.detail, QStringLiteral("Final")) << "the description when there is no short detail";
    // Exact equality works because the clock is pinned. A running clock would have moved on
    // between the parse and this line.
    EXPECT_EQ(finished.start, clock->now()) << "an unreadable date is now";
    EXPECT_EQ(finished.away.score, QStringLiteral("99"));
}

TEST(SportsParsing, ScoreboardWithoutEventsIsEmpty)
{
    // A missing key, an object and a string in place of the array all read as no events.
    for (const char *body : {"{}", R"({"events": {}})", R"({"events": "none"})"})
        EXPECT_TRUE(SportsClient::parseScoreboard(JSON::parse(body), SportsLeague::nfl).isEmpty()) << body;
}

TEST(SportsParsing, SummaryComparesFlattenedStatsAndTopsUpFromHome)
{
    const GameDetail detail
        = SportsClient::parseDetail(fixture(QStringLiteral("summary-nba.json")), SportsSport::basketball);
    // List equality covers order as well as values, so moving a statistic up or down breaks this
    // test even when its numbers stay right.
    const QList<StatCompare> expected {
        {"REB", "39", "44"},
        {"AST", "22", "27"},
        {"FG% again", "47.1", "0"},
        {"BLK", "4", "6"},
        {"STL", "7", "9"},
        {"PF", "18", "15"},
    };
    EXPECT_EQ(detail.compare, expected)
        << "a home name in other capitals needs the away side to carry exactly that name";
}

TEST(SportsParsing, SummaryPlaysComeFromKeyEventsNewestFirst)
{
    const GameDetail detail
        = SportsClient::parseDetail(fixture(QStringLiteral("summary-nba.json")), SportsSport::basketball);
    // Ids that the parser makes up count from the newest end, so the entry at index 0 is play-0
    // and the one at index 1 is play-1. An entry with an id of its own, such as k1, does not take
    // a number from its place.
    const QList<PlayEntry> expected {
        {"play-0", "", "", "No period", false, "", ""},
        {"play-1", "2nd Quarter", "", "Short only", true, "50", "48"},
        {"k1", "1st Qtr", "12:00", "Tip-off", false, "", ""},
    };
    EXPECT_EQ(detail.plays, expected);
}

TEST(SportsParsing, PlaysKeepTheLastFortyAndNameTheirPeriods)
{
    QByteArray body = R"({"plays": [)";
    // Writes play 0 to play 99, oldest first and without ids. The comma goes before every element
    // but the first, since JSON allows none after the last.
    for (int i = 0; i < 100; ++i)
        body += (i ? "," : "") + QByteArray(R"({"text": "play )") + QByteArray::number(i)
            + R"(", "period": {"number": 2}})";
    body += "]}";
    // The period number is 2 in each case, so the sport alone decides the word after it.
    const struct
    {
        SportsSport sport;
        const char *period;
    } cases[] = {{SportsSport::hockey, "2nd Per"}, {SportsSport::soccer, "2nd Half"},
        {SportsSport::basketball, "2nd Qtr"}, {SportsSport::baseball, "2nd Inn"}};
    for (const auto &c : cases) {
        const GameDetail detail = SportsClient::parseDetail(JSON::parse(body), c.sport);
        // Of plays 0 to 99 the last forty are 60 to 99, and turning them round puts 99 first and
        // 60 last. Ids are numbered after that, which is why play 99 is play-0.
        ASSERT_EQ(detail.plays.size(), 40);
        EXPECT_EQ(detail.plays.first().text, QStringLiteral("play 99"));
        EXPECT_EQ(detail.plays.first().id, QStringLiteral("play-0"));
        EXPECT_EQ(detail.plays.last().text, QStringLiteral("play 60"));
        EXPECT_EQ(detail.plays.first().period, QString::fromLatin1(c.period));
    }
    // 11, 12 and 13 take "th" although they end in 1, 2 and 3. 112 shows that the last two digits
    // decide this, not the whole number, while 21 and 101 go back to "st".
    for (auto [number, text] : std::vector<std::pair<int, const char *>> {{1, "1st"}, {2, "2nd"}, {3, "3rd"},
             {4, "4th"}, {11, "11th"}, {12, "12th"}, {13, "13th"}, {21, "21st"}, {112, "112th"}, {101, "101st"}})
        EXPECT_EQ(SportsClient::ordinal(number), QString::fromLatin1(text));
}

TEST(SportsParsing, BoxScoreColumnsPerSportAndEligiblePlayers)
{
    const GameDetail detail
        = SportsClient::parseDetail(fixture(QStringLiteral("summary-nba.json")), SportsSport::basketball);
    ASSERT_EQ(detail.players.size(), 3) << "two groups of the first team, one of the second; the third group is unread";

    const PlayerTable &starters = detail.players[0];
    EXPECT_EQ(starters.team, QStringLiteral("LAL"));
    EXPECT_EQ(starters.title, QStringLiteral("Starters"));
    EXPECT_EQ(starters.labels, (QList<QString> {"PTS", "REB", "AST", "MIN"}));
    ASSERT_EQ(starters.lines.size(), 2) << "no line for a player who did not play, all dashes or short stats";
    // Values line up with the labels by position: 31 is PTS, 8 is REB, 9 is AST and 36 is MIN.
    EXPECT_EQ(starters.lines[0], (PlayerLine {"l1", "T. Marsh", "SF", {"31", "8", "9", "36"}}));
    EXPECT_EQ(starters.lines[1].name, QStringLiteral("Anon Player"));
    EXPECT_EQ(starters.lines[1].position, QString());
    EXPECT_EQ(starters.lines[1].values, (QList<QString> {"2", "1", "0", "10"}));
    EXPECT_EQ(starters.lines[1].id.size(), 36);

    const PlayerTable &bench = detail.players[1];
    EXPECT_EQ(bench.title, QStringLiteral("Bench Players")) << "the type in title case";
    // A table may have fewer than four columns, and the value lists shrink with the labels so that
    // the two still match.
    EXPECT_EQ(bench.labels, (QList<QString> {"PTS", "MIN"}));
    EXPECT_EQ(bench.lines.first().values, (QList<QString> {"4", "9"}));

    const PlayerTable &unnamed = detail.players[2];
    EXPECT_EQ(unnamed.team, QStringLiteral("?"));
    EXPECT_EQ(unnamed.title, QString());
    // The identity joins team and title with a bar, so an unknown team without a title still has
    // one.
    EXPECT_EQ(unnamed.identity(), QStringLiteral("?|"));
}

TEST(SportsParsing, BoxScoreColumnsOfOtherSports)
{
    // Wraps the labels in a box score with one team, one group and one athlete. The eight stats
    // are more than the longest label list needs, because a player with too few stats gets no
    // line. A missing table comes back as an empty list, so the comparison fails instead of the
    // test reading past the end.
    auto labelsFor = [](SportsSport sport, const QByteArray &labels) {
        const QByteArray body
            = R"({"boxscore": {"players": [{"team": {"abbreviation": "A"}, "statistics": [{"labels": )" + labels
            + R"(, "athletes": [{"athlete": {"id": "1"}, "stats": ["1","2","3","4","5","6","7","8"]}]}]}]}})";
        const GameDetail detail = SportsClient::parseDetail(JSON::parse(body), sport);
        return detail.players.isEmpty() ? QList<QString>() : detail.players.first().labels;
    };
    // Four columns are the limit, so INT, the fifth label, is left out.
    EXPECT_EQ(labelsFor(SportsSport::football, R"(["C/ATT", "YDS", "AVG", "TD", "INT"])"),
        (QList<QString> {"C/ATT", "YDS", "AVG", "TD"}));
    // G, A and SOG are taken first wherever they stand. SHFT comes before "+/-" in the answer, so
    // it gets the one free place although it moves from first to last.
    EXPECT_EQ(labelsFor(SportsSport::hockey, R"(["SHFT", "G", "A", "SOG", "+/-"])"),
        (QList<QString> {"G", "A", "SOG", "SHFT"}))
        << "without TOI the first remaining label fills the fourth column";
    // The number 7 is not a text label and is passed over without harm to the others. The
    // lower-case "st" leads the answer but ends up last.
    EXPECT_EQ(labelsFor(SportsSport::soccer, R"(["st", "SH", "G", "A", 7])"), (QList<QString> {"G", "A", "SH", "st"}));
}

TEST(SportsParsing, SummaryWithoutBoxScoreStillHasPlays)
{
    // There is no boxscore key at all, which leaves the comparison and the player tables empty but
    // must not cost the plays.
    const GameDetail detail = SportsClient::parseDetail(
        JSON::parse(R"({"plays": [{"text": "Kick-off", "period": {"number": 1}}]})"), SportsSport::soccer);
    EXPECT_TRUE(detail.compare.isEmpty());
    EXPECT_TRUE(detail.players.isEmpty());
    ASSERT_EQ(detail.plays.size(), 1);
    EXPECT_EQ(detail.plays.first().period, QStringLiteral("1st Half"));
}

TEST(SportsParsing, TeamsWithoutHomeAwayFallBackByPosition)
{
    const QByteArray two = R"({"boxscore": {"teams": [
        {"statistics": [{"name": "hits", "label": "H", "displayValue": "5"}]},
        {"statistics": [{"name": "hits", "label": "H", "displayValue": "9"}]}]}})";
    EXPECT_EQ(SportsClient::parseDetail(JSON::parse(two), SportsSport::baseball).compare,
        (QList<StatCompare> {{"H", "5", "9"}}))
        << "the second team is home";
    // With neither a second team nor a homeAway mark there is nothing to compare, so no row is
    // made.
    const QByteArray single = R"({"boxscore": {"teams": [{"statistics": [{"name": "hits", "displayValue": "5"}]}]}})";
    EXPECT_TRUE(SportsClient::parseDetail(JSON::parse(single), SportsSport::baseball).compare.isEmpty());
    // The statistic has no label here, so its name, "hits", becomes the title of the row.
    const QByteArray onlyHome
        = R"({"boxscore": {"teams": [{"homeAway": "home", "statistics": [{"name": "hits", "displayValue": "5"}]}]}})";
    EXPECT_EQ(SportsClient::parseDetail(JSON::parse(onlyHome), SportsSport::baseball).compare,
        (QList<StatCompare> {{"hits", "5", "5"}}))
        << "one team marked home serves as both sides";
}

TEST(SportsParsing, StandingsFromChildrenWithColumnsOfTheFirstEntry)
{
    const QList<StandingsGroup> groups
        = SportsClient::parseStandings(fixture(QStringLiteral("standings-nba.json")), SportsLeague::nba);
    ASSERT_EQ(groups.size(), 2) << "a child without entries is left out";

    const StandingsGroup &east = groups[0];
    EXPECT_EQ(east.id, QStringLiteral("5"));
    EXPECT_EQ(east.name, QStringLiteral("Eastern Conference"));
    EXPECT_EQ(east.labels, (QList<QString> {"W", "L", "PCT"})) << "the first entry has no games behind";
    ASSERT_EQ(east.rows.size(), 2);
    // After the id, place, abbreviation, name and logo comes one value for each group label: 47
    // under W, 16 under L and .746 under PCT.
    EXPECT_EQ(east.rows[0],
        (StandingsRow {"2", 1, "BOS", "Celtics", QUrl(QStringLiteral("LOGO_ROOT/bos.png")), {"47", "16", ".746"}}));
    // The en dash marks a value the entry does not have, which keeps the later ones under their
    // own labels. This row has its 21 losses and nothing else.
    const QString dash = QStringLiteral("\u2013");
    EXPECT_EQ(east.rows[1], (StandingsRow {"1", 2, "?", "New York Knicks", std::nullopt, {dash, "21", dash}}));

    const StandingsGroup &west = groups[1];
    EXPECT_EQ(west.id, QStringLiteral("25")) << "no id or name: the first row's id";
    EXPECT_EQ(west.name, QStringLiteral("West"));
    EXPECT_EQ(west.labels, (QList<QString> {"W", "L", "PCT", "GB"}));
    // The plain hyphen under GB is not the en dash used for a missing value, so the two can be
    // told apart.
    EXPECT_EQ(west.rows[0].values, (QList<QString> {"48", "15", ".762", "-"}));
}

TEST(SportsParsing, StandingsAtTheRootAndEmptyDocuments)
{
    const QList<StandingsGroup> groups
        = SportsClient::parseStandings(fixture(QStringLiteral("standings-root.json")), SportsLeague::epl);
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].name, QStringLiteral("Premier League"));
    EXPECT_EQ(groups[0].id, QStringLiteral("359"));
    // The columns depend on the league: five here, with games played and draws, against the three
    // or four of the basketball groups.
    EXPECT_EQ(groups[0].labels, (QList<QString> {"GP", "W", "D", "L", "PTS"}));
    EXPECT_EQ(groups[0].rows[0].values, (QList<QString> {"30", "21", "5", "4", "68"}));
    // An empty object reads as no groups, not as a failure.
    EXPECT_TRUE(SportsClient::parseStandings(JSON::parse("{}"), SportsLeague::nhl).isEmpty());
}

} // namespace
