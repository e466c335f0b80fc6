// Scoreboard answers of the sports service for the program tests' local server.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// One league's scoreboard: a live game, Boston 108 at home to Los Angeles 104 in the fourth.
inline QByteArray liveGameScoreboard()
{
    auto side = [](const char *homeAway, const char *abbreviation, const char *score) {
        return QJsonObject {{"homeAway", homeAway}, {"score", score},
            {"team", QJsonObject {{"id", abbreviation}, {"abbreviation", abbreviation}}}};
    };
    const QJsonObject event {{"id", "401"}, {"date", "2024-03-10T19:30Z"},
        {"competitions",
            QJsonArray {QJsonObject {
                {"status", QJsonObject {{"type", QJsonObject {{"state", "in"}, {"shortDetail", "4th - 2:31"}}}}},
                {"competitors", QJsonArray {side("home", "BOS", "108"), side("away", "LAL", "104")}}}}}};
    return QJsonDocument(QJsonObject {{"events", QJsonArray {event}}}).toJson(QJsonDocument::Compact);
}
