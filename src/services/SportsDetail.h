// What the sports dashboard shows beyond the scoreboard: a game's compared statistics, plays
// and box-score tables, and a league's standings groups.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

struct StatCompare
{
    QString label; // as the service labels it for the home team
    QString away;
    QString home;

    bool operator==(const StatCompare &other) const = default;
};

struct PlayEntry
{
    QString id; // the service's, or "play-" and the play's position
    QString period; // "4th", or an ordinal and a period word; may be empty
    QString clock; // may be empty
    QString text; // never empty
    bool scoring = false;
    QString awayScore; // after the play; may be empty
    QString homeScore;

    bool operator==(const PlayEntry &other) const = default;
};

struct PlayerLine
{
    QString id;
    QString name;
    QString position; // may be empty
    QList<QString> values; // one per label of its table

    bool operator==(const PlayerLine &other) const = default;
};

struct PlayerTable
{
    QString team; // abbreviation, or "?"
    QString title; // title case; may be empty
    QList<QString> labels; // 1 to 4
    QList<PlayerLine> lines; // 1 to 6

    QString identity() const { return team + u'|' + title; }
    bool operator==(const PlayerTable &other) const = default;
};

struct GameDetail
{
    QList<StatCompare> compare; // at most 6
    QList<PlayEntry> plays; // at most 40, newest first
    QList<PlayerTable> players; // at most two per team
    QDateTime fetchedAt; // two fetches of the same summary differ here

    bool operator==(const GameDetail &other) const = default;
};

struct StandingsRow
{
    QString id;
    int rank = 0; // from 1, the service's order
    QString abbreviation;
    QString name;
    std::optional<QUrl> logoURL;
    QList<QString> values; // one per label of the group; an en dash where the team has none

    bool operator==(const StandingsRow &other) const = default;
};

struct StandingsGroup
{
    QString id;
    QString name;
    QList<QString> labels;
    QList<StandingsRow> rows;

    bool operator==(const StandingsGroup &other) const = default;
};
