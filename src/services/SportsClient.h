// The sports-score service: its addresses, the three fetches (a league's scoreboard, a game's
// summary, a league's standings) and the reading of their answers into the sports records.
// Every read is lenient: a missing or mistyped value takes a fallback and never fails a fetch.
#pragma once

#include "services/HttpJson.h"
#include "services/SportsDetail.h"
#include "services/SportsGame.h"

#include <functional>

namespace SportsClient {

inline constexpr int kMaxCompareRows = 6;
inline constexpr int kMaxPlays = 40;
inline constexpr int kMaxTablesPerTeam = 2;
inline constexpr int kMaxColumns = 4;
inline constexpr int kMaxLines = 6;
// A scheduled game's line: its weekday and start time as the locale writes them ("Sun 4:25 PM",
// "So. 16:25").
inline constexpr auto kStartSkeleton = "EEEjmm";

// The service's root from the "sportsServiceURL" setting, without a trailing slash.
QString serviceRoot();
QUrl scoreboardURL(SportsLeague league);
// The event id goes in as a query item, so no id can reach another path.
QUrl summaryURL(const SportsGame &game);
QUrl standingsURL(SportsLeague league);

template<class T> using Callback = std::function<void(const Result<T, HttpJson::Error> &)>;

HttpJson::Handle fetchScoreboard(
    SportsLeague league, QObject *context, Callback<QList<SportsGame>> done, const HttpJson::Options &options = {});
HttpJson::Handle fetchDetail(
    const SportsGame &game, QObject *context, Callback<GameDetail> done, const HttpJson::Options &options = {});
HttpJson::Handle fetchStandings(
    SportsLeague league, QObject *context, Callback<QList<StandingsGroup>> done, const HttpJson::Options &options = {});

// The games of a scoreboard answer, in the service's order; malformed events are skipped.
QList<SportsGame> parseScoreboard(const JSON &root, SportsLeague league);
// Nothing when the event has no id or lacks a home or an away side.
std::optional<SportsGame> parseGame(const JSON &event, SportsLeague league);
SportsTeam parseTeam(const JSON &competitor);
// An event's start: "2024-03-10T19:30Z", else an internet date-time with seconds and a zone.
std::optional<QDateTime> parseEventDate(const QString &text);

GameDetail parseDetail(const JSON &root, SportsSport sport);
QList<StandingsGroup> parseStandings(const JSON &root, SportsLeague league);
// "1st", "2nd", "11th", "21st", "112th".
QString ordinal(qint64 number);

} // namespace SportsClient
