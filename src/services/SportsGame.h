// One game of a league's scoreboard and its two sides.
#pragma once

#include <QString>

struct SportsTeam
{
    QString id;
    QString abbreviation; // "LAL"
    QString name;
    QString score; // as the service gives it

    bool operator==(const SportsTeam &other) const = default;
};

struct SportsGame
{
    QString id;
    SportsTeam away;
    SportsTeam home;

    bool operator==(const SportsGame &other) const = default;
};
