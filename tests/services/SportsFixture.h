// The sports controller over a real local server: a throw-away home, virtual time, a fixed
// wall clock, and scoreboards written for each test.
#pragma once

#include "services/ArtworkLoader.h"
#include "services/RemoteImageCache.h"
#include "services/Settings.h"
#include "services/SportsController.h"
#include "support/FakeHttpServer.h"
#include "support/FakeWallClock.h"
#include "support/TestEnvironment.h"
#include "support/VirtualScheduler.h"
#include "support/Wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

// Points the shared sports controller at a local fake server and puts everything back afterwards.
// A test gives the server answers built with event() and scoreboard(), turns leagues on with
// enable(), runs refresh(), then reads gameIds() and requestedPaths(). The controller, image cache
// and settings are shared by the whole process, so constructor and destructor both reset them. The
// destructor body runs before the members go, so the controller is reset while the server, clock
// and scheduler still exist.
class SportsFixture : public ::testing::Test
{
protected:
    SportsFixture()
        : wallClock(QDateTime(QDate(2024, 3, 10), QTime(20, 0), Qt::UTC), &*scheduler)
    {
        // The resets come before the service address is set, since a later reset of the settings
        // could throw that address away.
        SportsController::resetSharedForTesting();
        RemoteImageCache::resetSharedForTesting();
        Settings::resetSharedForTesting();
        HttpJson::resetRetryAftersForTesting();
        Settings::shared().setSportsServiceURL(server.baseUrl());
        // The fixtures are served over plain http on this machine, which only tests allow.
        ArtworkLoader::setLoopbackHttpAllowed(true);
    }
    ~SportsFixture() override
    {
        // This is a static switch, so it would stay on for later tests in the process if it were
        // not turned off here.
        ArtworkLoader::setLoopbackHttpAllowed(false);
        SportsController::resetSharedForTesting();
        RemoteImageCache::resetSharedForTesting();
        Settings::resetSharedForTesting();
    }

    static QByteArray scoreboardPath(const char *leaguePath)
    {
        return QByteArray("/apis/site/v2/sports/") + leaguePath + "/scoreboard";
    }

    // One event as the service writes it; `start` is minutes after 19:00 UTC.
    static QJsonObject event(const QString &id, const char *state, const char *away, const char *home, int start = 0)
    {
        auto side = [](const char *homeAway, const char *abbreviation) {
            return QJsonObject {{"homeAway", homeAway}, {"score", "1"},
                {"team", QJsonObject {{"id", abbreviation}, {"abbreviation", abbreviation}}}};
        };
        // A start of 30 gives 2024-03-10T19:30Z. The date is fixed text and QTime wraps at
        // midnight, so a start of 300 would read as 00:00 on the same day, not the next.
        const QString date = QTime(19, 0).addSecs(start * 60).toString(QStringLiteral("'2024-03-10T'HH:mm'Z'"));
        return QJsonObject {{"id", id}, {"date", date},
            {"competitions",
                QJsonArray {QJsonObject {{"status", QJsonObject {{"type", QJsonObject {{"state", state}}}}},
                    {"competitors", QJsonArray {side("home", home), side("away", away)}}}}}};
    }
    static HttpResponse scoreboard(const QList<QJsonObject> &events)
    {
        QJsonArray array;
        for (const QJsonObject &e : events)
            array.append(e);
        return HttpResponse::json(QJsonDocument(QJsonObject {{"events", array}}).toJson(QJsonDocument::Compact));
    }

    void enable(const QStringList &leagues, const QStringList &favourites = {})
    {
        Settings::shared().setSportsLeagues(leagues);
        Settings::shared().setSportsFavouriteTeams(favourites);
        // Set last, so the leagues and favourites are in place when sports are turned on.
        Settings::shared().setShowSports(true);
    }

    // Runs one refresh to its end.
    bool refresh()
    {
        bool over = false;
        SportsController::shared().refreshScoreboards([&over] { over = true; });
        return waitUntil([&over] { return over; });
    }

    QStringList gameIds() const
    {
        // Keeps the controller's order, so comparing with a list checks sorting too.
        QStringList ids;
        for (const SportsGame &game : SportsController::shared().games())
            ids << game.id;
        return ids;
    }

    QList<QByteArray> requestedPaths() const
    {
        QList<QByteArray> paths;
        for (const HttpRequest &request : server.requests())
            paths << request.path;
        return paths;
    }

    TemporaryHome home;
    // Must stay above wallClock, whose initializer takes a pointer to the scheduler.
    ScopedVirtualScheduler scheduler;
    ScopedWallClock wallClock;
    FakeHttpServer server;
};
