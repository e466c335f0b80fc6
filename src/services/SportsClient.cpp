/*
 * Builds the request addresses of a sports service, fetches its JSON and turns the answers into
 * scoreboards, game details and standings. The three fetch functions pair an address with a parse
 * function and pass both to one shared template, which gives the caller either the request's error
 * or the parsed value. The parse functions work on JSON already in memory and share no state with
 * each other, so they can be called without a request. Missing fields lead to a fallback or a
 * dropped entry, not to an error, so a successful result can still be empty.
 */
#include "services/SportsClient.h"

#include "core/IcuFormat.h"
#include "core/Uuid.h"
#include "core/WallClock.h"
#include "services/Settings.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>

namespace SportsClient {
namespace {

// Stands in for a standings value that a team lacks, so its row keeps as many cells as the table
// has headings.
const QString kEnDash = QStringLiteral("\u2013");

// One statistic of one team after flatten has removed the nesting. The name is the key that pairs
// home with away in quickCompare; label and value are display text.
struct StatEntry
{
    QString name;
    QString label;
    QString value;
};

using TextBounds::Kind;

// Every text of an answer is kept as long as where it is shown allows (identifiers as names).
QString textOr(const JSON &value, Kind kind, const QString &fallback = {})
{
    // The fallback is used when no text can be read; a text that is present but empty is returned
    // as it is.
    return value.text(kind).value_or(fallback);
}

// The first present text of several reads.
std::optional<QString> firstText(Kind kind, std::initializer_list<JSON> values)
{
    // The order of the list is the order of preference, and the search ends at the first text
    // found, even an empty one.
    for (const JSON &value : values) {
        if (std::optional<QString> text = value.text(kind))
            return text;
    }
    return std::nullopt;
}

std::optional<QUrl> urlOf(const JSON &value)
{
    const std::optional<QString> text = value.string();
    if (!text || text->isEmpty())
        return std::nullopt;
    // Strict mode makes a malformed address invalid instead of repairing it, so the caller gets no
    // URL rather than a guessed one.
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QUrl serviceURL(const QString &path, const QUrlQuery &query = {})
{
    QUrl url(serviceRoot() + path, QUrl::StrictMode);
    if (!query.isEmpty())
        url.setQuery(query);
    return url;
}

// Callers name T explicitly because it cannot be deduced from a lambda passed as a std::function.
// Both callables are moved into the reply handler, since the answer arrives after this function's
// arguments are gone; parse runs when there is an answer, and a failure passes its error on
// unchanged.
template<class T>
HttpJson::Handle fetch(const QUrl &url, QObject *context, Callback<T> done, const HttpJson::Options &options,
    std::function<T(const JSON &)> parse)
{
    return HttpJson::get(
        url, context,
        [done = std::move(done), parse = std::move(parse)](const HttpJson::Outcome &outcome) {
            if (!outcome) {
                done(Result<T, HttpJson::Error>::failure(outcome.error()));
                return;
            }
            done(Result<T, HttpJson::Error>::success(parse(outcome.value())));
        },
        options);
}

// --- game detail -------------------------------------------------------------------------

QList<StatEntry> flatten(const QList<JSON> &items)
{
    QList<StatEntry> entries;
    for (const JSON &item : items) {
        const QList<JSON> nested = item[QStringLiteral("stats")].array();
        // An item with a non-empty "stats" list counts as a group: its children take its place and
        // its own value is ignored. The input [group of a and b, c] gives a, b, c, in that order.
        if (!nested.isEmpty()) {
            entries += flatten(nested);
            continue;
        }
        // A statistic without display text is dropped here, so quickCompare sees it as missing for
        // that team.
        const QString value = textOr(item[QStringLiteral("displayValue")], Kind::Name);
        if (value.isEmpty())
            continue;
        const QString name = textOr(item[QStringLiteral("name")], Kind::Name);
        const QString label
            = firstText(Kind::Name, {item[QStringLiteral("label")], item[QStringLiteral("abbreviation")]})
                  .value_or(name);
        entries.append({name, label, value});
    }
    return entries;
}

// The order here is the order of the first comparison rows. quickCompare matches these names
// without regard to case, and a name the home team lacks is passed over.
QStringList wantedStats(SportsSport sport)
{
    switch (sport) {
    case SportsSport::basketball:
        return {"fieldGoalPct", "threePointFieldGoalPct", "freeThrowPct", "totalRebounds", "assists", "turnovers"};
    case SportsSport::football:
        return {"totalYards", "netPassingYards", "rushingYards", "turnovers", "possessionTime", "thirdDownEff"};
    case SportsSport::baseball:
        return {"hits", "runs", "homeRuns", "strikeouts", "walks", "earnedRuns"};
    case SportsSport::hockey:
        return {"shotsTotal", "powerPlayGoals", "hits", "blockedShots", "faceoffsWon", "penaltyMinutes"};
    case SportsSport::soccer:
        return {"possessionPct", "totalShots", "shotsOnTarget", "foulsCommitted", "wonCorners", "saves"};
    }
    return {};
}

// Fills the rows in two passes: first the sport's preferred statistics, then the home team's
// others in the service's order until the limit is reached. A statistic needs an entry on both
// sides to get a row.
QList<StatCompare> quickCompare(const QList<StatEntry> &home, const QList<StatEntry> &away, SportsSport sport)
{
    QSet<QString> used;
    QList<StatCompare> rows;
    // The pointer refers into the away list, which outlives its use here. Unlike the preferred
    // names, home and away names must match exactly, including case.
    auto awayNamed = [&away](const QString &name) -> const StatEntry * {
        for (const StatEntry &entry : away) {
            if (entry.name == name)
                return &entry;
        }
        return nullptr;
    };
    // The used set stops the second pass from repeating a row the first pass made. Values go in as
    // away, then home, although the search starts from the home entry.
    auto take = [&](const StatEntry &homeEntry) {
        if (used.contains(homeEntry.name))
            return;
        const StatEntry *awayEntry = awayNamed(homeEntry.name);
        if (!awayEntry)
            return;
        used.insert(homeEntry.name);
        rows.append({homeEntry.label, awayEntry->value, homeEntry.value});
    };
    for (const QString &wanted : wantedStats(sport)) {
        for (const StatEntry &entry : home) {
            if (entry.name.toLower() == wanted.toLower()) {
                take(entry);
                // The first home entry with the wanted name settles the matter, whether or not the
                // away team has a partner for it.
                break;
            }
        }
    }
    for (const StatEntry &entry : home) {
        if (rows.size() >= kMaxCompareRows)
            break;
        take(entry);
    }
    // The preferred pass does not check the limit, so this cut enforces it if that pass alone made
    // too many rows.
    return rows.mid(0, kMaxCompareRows);
}

QString periodWord(SportsSport sport)
{
    switch (sport) {
    case SportsSport::basketball:
    case SportsSport::football:
        return QStringLiteral("Qtr");
    case SportsSport::baseball:
        return QStringLiteral("Inn");
    case SportsSport::hockey:
        return QStringLiteral("Per");
    case SportsSport::soccer:
        return QStringLiteral("Half");
    }
    return {};
}

// Takes the end of the list and walks it backwards, so the last listed play comes first in the
// result. "keyEvents" is read when "plays" is absent or empty.
QList<PlayEntry> parsePlays(const JSON &root, SportsSport sport)
{
    QList<JSON> items = root[QStringLiteral("plays")].array();
    if (items.isEmpty())
        items = root[QStringLiteral("keyEvents")].array();
    // With 10 items and a limit of 4, first is 6 and the loop visits 9, 8, 7, 6. With fewer items
    // than the limit, qMax holds it at 0.
    const qsizetype first = qMax<qsizetype>(0, items.size() - kMaxPlays);
    QList<PlayEntry> plays;
    int number = 0;
    // The number also advances for plays skipped for lack of text, so it is the distance from the
    // end of the list. Skipped plays use up the limit too, and the result can be shorter than
    // kMaxPlays.
    for (qsizetype i = items.size() - 1; i >= first; --i, ++number) {
        const JSON &item = items[i];
        // A present but empty "text" is not replaced by the short text.
        const QString text = firstText(Kind::Line, {item[QStringLiteral("text")], item[QStringLiteral("shortText")]})
                                 .value_or(QString());
        if (text.isEmpty())
            continue;
        PlayEntry play;
        play.text = text;
        const JSON period = item[QStringLiteral("period")];
        // The service's own wording wins; otherwise the period is composed, so number 3 in
        // basketball becomes "3rd Qtr".
        if (std::optional<QString> shown = period[QStringLiteral("displayValue")].text(Kind::Name)) {
            play.period = *shown;
        } else if (std::optional<qint64> periodNumber = period[QStringLiteral("number")].intValue()) {
            play.period = ordinal(*periodNumber) + u' ' + periodWord(sport);
        }
        // The fallback id comes from the position in this answer: "play-0" is the last listed
        // item, whichever play that is.
        play.id = textOr(item[QStringLiteral("id")], Kind::Name, QStringLiteral("play-") + QString::number(number));
        play.clock = textOr(item[QStringLiteral("clock")][QStringLiteral("displayValue")], Kind::Name);
        play.scoring = item[QStringLiteral("scoringPlay")].boolValue();
        play.awayScore = textOr(item[QStringLiteral("awayScore")], Kind::Name);
        play.homeScore = textOr(item[QStringLiteral("homeScore")], Kind::Name);
        plays.append(play);
    }
    return plays;
}

// Labels to move to the front of a player table. An empty list leaves the columns in the service's
// order.
QStringList preferredLabels(SportsSport sport)
{
    switch (sport) {
    case SportsSport::basketball:
        return {"PTS", "REB", "AST", "MIN"};
    case SportsSport::hockey:
        return {"G", "A", "SOG", "TOI"};
    case SportsSport::soccer:
        return {"G", "A", "SH", "ST"};
    case SportsSport::football:
    case SportsSport::baseball:
        return {};
    }
    return {};
}

// Returns indexes into labels, without repeats: preferred labels first, then the rest from the
// left while there is room. Basketball labels MIN, FG, PTS, REB, AST give 2, 3, 4, 0 and then 1,
// cut to kMaxColumns.
QList<qsizetype> preferredColumns(const QStringList &labels, SportsSport sport)
{
    QList<qsizetype> columns;
    for (const QString &wanted : preferredLabels(sport)) {
        for (qsizetype i = 0; i < labels.size(); ++i) {
            if (labels[i].compare(wanted, Qt::CaseInsensitive) == 0) {
                if (!columns.contains(i))
                    columns.append(i);
                break;
            }
        }
    }
    for (qsizetype i = 0; i < labels.size() && columns.size() < kMaxColumns; ++i) {
        if (!columns.contains(i))
            columns.append(i);
    }
    return columns.mid(0, kMaxColumns);
}

// Values without readable text are left out, so the result can be shorter than the input;
// parseTable compares lengths before it uses an index.
QStringList texts(const QList<JSON> &values)
{
    QStringList list;
    for (const JSON &value : values) {
        if (std::optional<QString> text = value.text(Kind::Name))
            list.append(*text);
    }
    return list;
}

// Whitespace alone starts a new word: "STARTING PITCHERS" becomes "Starting Pitchers", while
// "POWER-PLAY" becomes "Power-play".
QString titleCase(const QString &text)
{
    QString out = text.toLower();
    bool wordStart = true;
    for (QChar &c : out) {
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return out;
}

// Turns one statistics group into a table, or into nothing when it has no labels or no player line
// is left after filtering.
std::optional<PlayerTable> parseTable(const QString &team, const JSON &group, SportsSport sport)
{
    const QStringList labels = texts(group[QStringLiteral("labels")].array());
    if (labels.isEmpty())
        return std::nullopt;
    const QList<qsizetype> columns = preferredColumns(labels, sport);
    PlayerTable table;
    table.team = team;
    for (const JSON &item : group[QStringLiteral("athletes")].array()) {
        const QStringList stats = texts(item[QStringLiteral("stats")].array());
        // The length check keeps stats[column] below within bounds, because the columns are
        // indexes into labels. A player with fewer values than labels is skipped.
        if (item[QStringLiteral("didNotPlay")].boolValue() || stats.size() < labels.size())
            continue;
        // A line made up of empty texts and "--" says nothing about the player and is dropped, so
        // it takes no place under kMaxLines.
        const bool blank = std::all_of(stats.begin(), stats.end(),
            [](const QString &value) { return value.isEmpty() || value == QLatin1String("--"); });
        if (blank)
            continue;
        const JSON athlete = item[QStringLiteral("athlete")];
        PlayerLine line;
        // A new id keeps players without one distinct from each other, but it differs the next
        // time the same answer is parsed.
        line.id = textOr(athlete[QStringLiteral("id")], Kind::Name, Uuid::newText());
        line.name
            = firstText(Kind::Name, {athlete[QStringLiteral("shortName")], athlete[QStringLiteral("displayName")]})
                  .value_or(QString());
        line.position = textOr(athlete[QStringLiteral("position")][QStringLiteral("abbreviation")], Kind::Name);
        for (qsizetype column : columns)
            line.values.append(stats[column]);
        table.lines.append(line);
    }
    if (table.lines.isEmpty())
        return std::nullopt;
    // The cut comes after the filtering, so the limit counts lines that are really shown.
    table.lines = table.lines.mid(0, kMaxLines);
    table.title = titleCase(firstText(
        Kind::Name, {group[QStringLiteral("name")], group[QStringLiteral("type")], group[QStringLiteral("text")]})
                                .value_or(QString()));
    // Headings follow the same column order as the values of each line; changing one loop without
    // the other would put numbers under the wrong heading.
    for (qsizetype column : columns)
        table.labels.append(labels[column]);
    return table;
}

// --- standings ---------------------------------------------------------------------------

struct StandingsColumn
{
    // The name to look up in the answer, as opposed to the heading the user sees. Both point to
    // string literals, so copies of the struct need no ownership.
    const char *stat;
    const char *heading;
};

// The order here is the order shown. The nhl is picked out by league because of its extra column
// for "otLosses"; soccer is picked by sport, and other leagues share the last set.
QList<StandingsColumn> standingsColumns(SportsLeague league)
{
    if (league == SportsLeague::nhl)
        return {{"wins", "W"}, {"losses", "L"}, {"otLosses", "OTL"}, {"points", "PTS"}};
    if (SportsLeagues::sport(league) == SportsSport::soccer)
        return {{"gamesPlayed", "GP"}, {"wins", "W"}, {"ties", "D"}, {"losses", "L"}, {"points", "PTS"}};
    return {{"wins", "W"}, {"losses", "L"}, {"winPercent", "PCT"}, {"gamesBehind", "GB"}};
}

// The result points into the caller's list and is valid while that list lives unchanged; null
// means no statistic has the name.
const JSON *statNamed(const QList<JSON> &stats, const QString &name)
{
    for (const JSON &stat : stats) {
        if (stat[QStringLiteral("name")].string() == name)
            return &stat;
    }
    return nullptr;
}

std::optional<StandingsGroup> parseGroup(const JSON &group, SportsLeague league)
{
    const QList<JSON> entries = group[QStringLiteral("standings")][QStringLiteral("entries")].array();
    if (entries.isEmpty())
        return std::nullopt;
    // The first entry decides the group's columns.
    const QList<JSON> firstStats = entries.first()[QStringLiteral("stats")].array();
    // A column missing from the first entry is left out for the whole group: without "gamesBehind"
    // there, no row has a GB cell, even if a later team has the value.
    QList<StandingsColumn> present;
    for (const StandingsColumn &column : standingsColumns(league)) {
        if (statNamed(firstStats, QString::fromLatin1(column.stat)))
            present.append(column);
    }
    StandingsGroup result;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const JSON team = entries[i][QStringLiteral("team")];
        const QList<JSON> stats = entries[i][QStringLiteral("stats")].array();
        StandingsRow row;
        // Without a team id, the position in the group serves as the row's id. The rank is also
        // the position, counted from 1, so it relies on the service's order.
        row.id = textOr(team[QStringLiteral("id")], Kind::Name, QString::number(i));
        row.rank = int(i) + 1;
        row.abbreviation = textOr(team[QStringLiteral("abbreviation")], Kind::Name, QStringLiteral("?"));
        row.name
            = firstText(Kind::Name, {team[QStringLiteral("shortDisplayName")], team[QStringLiteral("displayName")]})
                  .value_or(QString());
        row.logoURL = urlOf(team[QStringLiteral("logos")][0][QStringLiteral("href")]);
        for (const StandingsColumn &column : present) {
            const JSON *stat = statNamed(stats, QString::fromLatin1(column.stat));
            // The dash covers both a missing statistic and one without display text. Appending
            // something for every column keeps the values lined up with the headings.
            row.values.append(stat ? textOr((*stat)[QStringLiteral("displayValue")], Kind::Name, kEnDash) : kEnDash);
        }
        result.rows.append(row);
    }
    // The rows cannot be empty here, since entries was checked above and each entry adds a row, so
    // first() has something to return.
    result.id = firstText(Kind::Name, {group[QStringLiteral("id")], group[QStringLiteral("name")]})
                    .value_or(result.rows.first().id);
    result.name = firstText(Kind::Name, {group[QStringLiteral("name")], group[QStringLiteral("abbreviation")]})
                      .value_or(SportsLeagues::shortName(league));
    for (const StandingsColumn &column : present)
        result.labels.append(QString::fromLatin1(column.heading));
    return result;
}

} // namespace

QString serviceRoot()
{
    // The setting is read on each call, so a changed address applies to the next request.
    return HttpJson::serviceRoot(Settings::shared().sportsServiceURL());
}

QUrl scoreboardURL(SportsLeague league)
{
    return serviceURL(
        QStringLiteral("/apis/site/v2/sports/") + SportsLeagues::path(league) + QStringLiteral("/scoreboard"));
}

QUrl summaryURL(const SportsGame &game)
{
    QUrlQuery query;
    // QUrlQuery expects percent-encoded text, so the id is encoded first; a "%" in it goes out as
    // "%25" and is not read as the start of an escape.
    query.addQueryItem(QStringLiteral("event"), QString::fromLatin1(QUrl::toPercentEncoding(game.id)));
    return serviceURL(
        QStringLiteral("/apis/site/v2/sports/") + SportsLeagues::path(game.league) + QStringLiteral("/summary"), query);
}

QUrl standingsURL(SportsLeague league)
{
    // The standings path has no "site" part, unlike the scoreboard and summary paths, so the three
    // cannot share one prefix.
    return serviceURL(QStringLiteral("/apis/v2/sports/") + SportsLeagues::path(league) + QStringLiteral("/standings"));
}

HttpJson::Handle fetchScoreboard(
    SportsLeague league, QObject *context, Callback<QList<SportsGame>> done, const HttpJson::Options &options)
{
    return fetch<QList<SportsGame>>(scoreboardURL(league), context, std::move(done), options,
        [league](const JSON &root) { return parseScoreboard(root, league); });
}

HttpJson::Handle fetchDetail(
    const SportsGame &game, QObject *context, Callback<GameDetail> done, const HttpJson::Options &options)
{
    // The sport is worked out now and captured by value, because the game is a reference that may
    // be gone when the answer arrives.
    return fetch<GameDetail>(summaryURL(game), context, std::move(done), options,
        [sport = SportsLeagues::sport(game.league)](const JSON &root) { return parseDetail(root, sport); });
}

HttpJson::Handle fetchStandings(
    SportsLeague league, QObject *context, Callback<QList<StandingsGroup>> done, const HttpJson::Options &options)
{
    return fetch<QList<StandingsGroup>>(standingsURL(league), context, std::move(done), options,
        [league](const JSON &root) { return parseStandings(root, league); });
}

QList<SportsGame> parseScoreboard(const JSON &root, SportsLeague league)
{
    QList<SportsGame> games;
    for (const JSON &event : root[QStringLiteral("events")].array()) {
        // An event that parseGame cannot read is skipped and the others keep their order, so one
        // bad event does not lose the scoreboard.
        if (std::optional<SportsGame> game = parseGame(event, league))
            games.append(*game);
    }
    return games;
}

// Tries the form without seconds first, such as 18:30Z, then the form with seconds and a zone. The
// second form is converted to UTC: 18:30:00+02:00 comes back as 16:30:00.
std::optional<QDateTime> parseEventDate(const QString &text)
{
    if (auto minutes = IcuFormat::parseDate(
            text, QStringLiteral("yyyy-MM-dd'T'HH:mm'Z'"), QStringLiteral("en_US_POSIX"), QStringLiteral("UTC")))
        return minutes;
    // Qt's ISO reading also takes fractions and a missing zone or seconds; the service's
    // fallback form has seconds and a zone and nothing else.
    static const QRegularExpression internet(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    if (!internet.match(text).hasMatch())
        return std::nullopt;
    // The pattern checks digits and separators but not ranges, so a month of 13 gets past it and
    // is rejected by isValid.
    const QDateTime when = QDateTime::fromString(text, Qt::ISODate);
    if (!when.isValid())
        return std::nullopt;
    return when.toUTC();
}

// An event needs an id and both a home and an away competitor to become a game; other missing
// fields get fallbacks or stay unset.
std::optional<SportsGame> parseGame(const JSON &event, SportsLeague league)
{
    const std::optional<QString> id = event[QStringLiteral("id")].text(Kind::Name);
    if (!id)
        return std::nullopt;
    const JSON competition = event[QStringLiteral("competitions")][0];
    const QList<JSON> competitors = competition[QStringLiteral("competitors")].array();
    auto side = [&competitors](const QString &which) -> std::optional<JSON> {
        for (const JSON &competitor : competitors) {
            if (competitor[QStringLiteral("homeAway")].string() == which)
                return competitor;
        }
        return std::nullopt;
    };
    // The sides are found by their marking alone. Position is not used as a substitute here, as it
    // is in parseDetail.
    const std::optional<JSON> home = side(QStringLiteral("home"));
    const std::optional<JSON> away = side(QStringLiteral("away"));
    if (!home || !away)
        return std::nullopt;

    SportsGame game;
    game.id = *id;
    game.league = league;
    const JSON status = competition[QStringLiteral("status")][QStringLiteral("type")];
    const QString state = status[QStringLiteral("state")].string().value_or(QString());
    // A missing or unknown state counts as scheduled, which also decides below that the detail
    // shows the start time.
    game.state = state == QLatin1String("in") ? GameState::live
        : state == QLatin1String("post")      ? GameState::final
                                              : GameState::scheduled;
    const std::optional<QString> date = event[QStringLiteral("date")].string();
    // An absent or unreadable date becomes the current time, so the start can still be formatted
    // for a scheduled game.
    game.start = (date ? parseEventDate(*date) : std::nullopt).value_or(WallClock::current());
    if (game.state == GameState::scheduled) {
        game.detail = IcuFormat::localized(game.start, QString::fromLatin1(kStartSkeleton));
    } else {
        game.detail
            = firstText(Kind::Line, {status[QStringLiteral("shortDetail")], status[QStringLiteral("description")]})
                  .value_or(QString());
    }
    game.away = parseTeam(*away);
    game.home = parseTeam(*home);
    game.venue = competition[QStringLiteral("venue")][QStringLiteral("fullName")].text(Kind::Name);
    return game;
}

SportsTeam parseTeam(const JSON &competitor)
{
    const JSON team = competitor[QStringLiteral("team")];
    SportsTeam result;
    // Prefers the team's own id to that of its entry in the competition. If neither is present, a
    // new one is made, which changes from one parse to the next.
    result.id = firstText(Kind::Name, {team[QStringLiteral("id")], competitor[QStringLiteral("id")]})
                    .value_or(Uuid::newText());
    result.abbreviation
        = firstText(Kind::Name, {team[QStringLiteral("abbreviation")], team[QStringLiteral("shortDisplayName")]})
              .value_or(QStringLiteral("?"));
    result.name = firstText(Kind::Name, {team[QStringLiteral("shortDisplayName")], team[QStringLiteral("displayName")]})
                      .value_or(QString());
    result.logoURL = urlOf(team[QStringLiteral("logo")]);
    if (std::optional<QString> color = team[QStringLiteral("color")].string())
        result.color = colorFromHexString(*color);
    // A missing score reads "0", while a missing record stays unset, so a caller can tell that
    // there is none.
    result.score = textOr(competitor[QStringLiteral("score")], Kind::Name, QStringLiteral("0"));
    result.record = competitor[QStringLiteral("records")][0][QStringLiteral("summary")].text(Kind::Name);
    return result;
}

GameDetail parseDetail(const JSON &root, SportsSport sport)
{
    GameDetail detail;
    const JSON boxscore = root[QStringLiteral("boxscore")];
    const QList<JSON> teams = boxscore[QStringLiteral("teams")].array();
    auto marked = [&teams](const QString &which) -> std::optional<JSON> {
        for (const JSON &team : teams) {
            if (team[QStringLiteral("homeAway")].string() == which)
                return team;
        }
        return std::nullopt;
    };
    // Unmarked teams are placed by position, away first and home second. A single unmarked team
    // therefore becomes the away side, home has no statistics, and the comparison is empty.
    std::optional<JSON> home = marked(QStringLiteral("home"));
    if (!home && teams.size() >= 2)
        home = teams[1];
    std::optional<JSON> away = marked(QStringLiteral("away"));
    if (!away && !teams.isEmpty())
        away = teams[0];
    const QList<StatEntry> homeStats
        = home ? flatten((*home)[QStringLiteral("statistics")].array()) : QList<StatEntry>();
    const QList<StatEntry> awayStats
        = away ? flatten((*away)[QStringLiteral("statistics")].array()) : QList<StatEntry>();
    detail.compare = quickCompare(homeStats, awayStats, sport);
    detail.plays = parsePlays(root, sport);
    for (const JSON &item : boxscore[QStringLiteral("players")].array()) {
        const QString team
            = textOr(item[QStringLiteral("team")][QStringLiteral("abbreviation")], Kind::Name, QStringLiteral("?"));
        // The limit applies before the groups are parsed, so a group that yields no table still
        // counts towards it.
        const QList<JSON> groups = item[QStringLiteral("statistics")].array().mid(0, kMaxTablesPerTeam);
        for (const JSON &group : groups) {
            if (std::optional<PlayerTable> table = parseTable(team, group, sport))
                detail.players.append(*table);
        }
    }
    // This is the time of parsing on this machine, not a time taken from the answer.
    detail.fetchedAt = WallClock::current();
    return detail;
}

QList<StandingsGroup> parseStandings(const JSON &root, SportsLeague league)
{
    QList<JSON> groups = root[QStringLiteral("children")].array();
    // An answer without "children" is read as a single group, with its standings at the root. If
    // it has no entries there either, the result is an empty list.
    if (groups.isEmpty())
        groups = {root};
    QList<StandingsGroup> result;
    for (const JSON &group : groups) {
        if (std::optional<StandingsGroup> parsed = parseGroup(group, league))
            result.append(*parsed);
    }
    return result;
}

// The last digit picks the suffix unless the last two are 11, 12 or 13: 21 gives "21st" and 102
// gives "102nd", but 111 leaves 11 and gives "111th". Zero and negative numbers get "th".
QString ordinal(qint64 number)
{
    const qint64 tens = number % 100;
    QString suffix = QStringLiteral("th");
    if (number % 10 == 1 && tens != 11)
        suffix = QStringLiteral("st");
    else if (number % 10 == 2 && tens != 12)
        suffix = QStringLiteral("nd");
    else if (number % 10 == 3 && tens != 13)
        suffix = QStringLiteral("rd");
    return QString::number(number) + suffix;
}

} // namespace SportsClient
