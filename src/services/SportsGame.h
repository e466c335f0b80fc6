// The sports feature's plain records: the supported leagues, one game of a scoreboard with
// its two sides, a game's state and the dashboard's segments.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

enum class SportsLeague { nba, wnba, nfl, mlb, nhl, mls, epl, laliga, bundesliga, seriea, ucl, ncaaf, ncaab };

enum class SportsSport { basketball, football, baseball, hockey, soccer };

namespace SportsLeagues {

// In the order every list of leagues shows them.
const QList<SportsLeague> &allCases();
// The exact lower-case key of the settings list, or nothing.
std::optional<SportsLeague> fromRawValue(const QString &rawValue);
QString rawValue(SportsLeague league); // also its id
// The sport/league segment of the service's addresses, e.g. "basketball/nba".
QString path(SportsLeague league);
// The display name: "NBA", "Premier League".
QString shortName(SportsLeague league);
SportsSport sport(SportsLeague league);

} // namespace SportsLeagues

inline size_t qHash(SportsLeague league, size_t seed = 0) noexcept
{
    return ::qHash(int(league), seed);
}

enum class GameState { scheduled, live, final };

enum class SportsDashboardSection { compare, plays, standings, players };

namespace SportsDashboardSections {

const QList<SportsDashboardSection> &allCases();
// Also the chip's title: "Compare", "Plays", "Standings", "Players".
QString rawValue(SportsDashboardSection section);
std::optional<SportsDashboardSection> fromRawValue(const QString &rawValue);

} // namespace SportsDashboardSections

struct SportsTeam
{
    QString id;
    QString abbreviation; // "LAL"; favourites match it
    QString name; // "Lakers"; may be empty
    std::optional<QUrl> logoURL;
    std::optional<QColor> color;
    QString score = QStringLiteral("0"); // as the service gives it
    std::optional<QString> record; // "41-22"

    bool operator==(const SportsTeam &other) const = default;
};

struct SportsGame
{
    QString id;
    SportsLeague league = SportsLeague::nba;
    SportsTeam away;
    SportsTeam home;
    GameState state = GameState::scheduled;
    // A scheduled game's local start ("Sun 4:25 PM"), else the service's short status.
    QString detail;
    QDateTime start;
    std::optional<QString> venue;

    bool operator==(const SportsGame &other) const = default;
};

// Without spaces and tabs at either end; line breaks stay.
QString trimmedBlanks(const QString &text);

// A team colour from six hexadecimal digits, with spaces or tabs around and one optional "#".
std::optional<QColor> colorFromHexString(const QString &text);
