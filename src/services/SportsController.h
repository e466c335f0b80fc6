// Live scores: polls the scoreboards of the user's leagues every minute while the sports
// widget is on, orders the games (live, then scheduled, then final, favourites first in each),
// keeps the selection across refreshes, caches game details and league standings for the
// dashboard, and picks the live game the closed notch shows.
#pragma once

#include "core/SharedInstance.h"
#include "core/TaskSlot.h"
#include "services/HttpJson.h"
#include "services/SportsDetail.h"
#include "services/SportsGame.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <functional>
#include <optional>

class SportsController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SportsController)

public:
    static constexpr qint64 kPollIntervalMs = 60 * 1000;
    static inline const QString kServiceError = QStringLiteral("Couldn't reach the scores service.");
    static inline const QString kServiceName = QStringLiteral("scores");

    static SportsController &shared() { return SharedInstance<SportsController>::get(); }
    static void resetSharedForTesting() { SharedInstance<SportsController>::resetForTesting(); }
    ~SportsController() override;

    // Published.
    const QList<SportsGame> &games() const { return m_games; }
    const QHash<QString, GameDetail> &details() const { return m_details; }
    const QHash<SportsLeague, QList<StandingsGroup>> &standings() const { return m_standings; }
    const std::optional<QString> &selectedGameID() const { return m_selectedGameID; }
    SportsDashboardSection dashboardSection() const { return m_dashboardSection; }
    void setDashboardSection(SportsDashboardSection section);
    bool isRefreshing() const { return m_isRefreshing; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    const std::optional<QDateTime> &lastRefresh() const { return m_lastRefresh; }
    bool isFixture() const { return m_fixture; }

    // Read from the settings on every use. Favourites are trimmed and upper-cased; the
    // leagues keep the setting's order, each once, and fall back to NBA, NFL, MLB, NHL.
    QSet<QString> favourites() const;
    QList<SportsLeague> enabledLeagues() const;

    // A refresh now, when the widget is on; returns at once.
    void kickRefresh();
    // One scoreboard refresh; `done` runs when it is over (at once when it may not run).
    void refreshScoreboards(std::function<void()> done = {});

    static QList<SportsGame> ordered(QList<SportsGame> games, const QSet<QString> &favourites);

    // The selected game, else the first; nothing without games.
    std::optional<SportsGame> selectedGame() const;
    int selectedIndex() const;
    // Steps through the games, wrapping at both ends.
    void select(int offset);

    // The first live game of a favourite team, else the first live game, else nothing;
    // reads the favourites on each call.
    std::optional<SportsGame> closedNotchGame() const;

    std::optional<GameDetail> detail(const SportsGame &game) const;
    // Fetches and stores the game's detail; a failure keeps what was stored. The handle
    // cancels the fetch; `done` runs when it is over (at once with the fixture).
    HttpJson::Handle refreshDetail(const SportsGame &game, std::function<void()> done = {});
    // Stores the league's standings when at least one group arrives.
    HttpJson::Handle refreshStandings(SportsLeague league, std::function<void()> done = {});

    // Canned games, detail and standings for offscreen pictures; nothing is fetched afterwards.
    void applyFixture();

    // Test hooks.
    void setRequestTimeoutForTesting(int timeoutMs) { m_requestOptions.timeoutMs = timeoutMs; }
    void setGamesForTesting(const QList<SportsGame> &games);

Q_SIGNALS:
    void willChange();
    void gamesChanged();
    void detailsChanged();
    void standingsChanged();
    void selectedGameIDChanged();
    void dashboardSectionChanged();
    void isRefreshingChanged();
    void lastErrorChanged();
    void lastRefreshChanged();

private:
    friend class SharedInstance<SportsController>;
    SportsController();

    void followShowSports();
    void fetchNextLeague();
    void finishRefresh();
    void endRefresh();

    QList<SportsGame> m_games;
    QHash<QString, GameDetail> m_details;
    QHash<SportsLeague, QList<StandingsGroup>> m_standings;
    std::optional<QString> m_selectedGameID;
    SportsDashboardSection m_dashboardSection = SportsDashboardSection::compare;
    bool m_isRefreshing = false;
    std::optional<QString> m_lastError;
    std::optional<QDateTime> m_lastRefresh;
    bool m_fixture = false;

    // Only while the widget is on: an idle widget costs no wake-ups.
    TaskSlot m_poll;
    HttpJson::Options m_requestOptions;

    struct Refresh
    {
        QList<SportsLeague> leagues;
        qsizetype next = 0;
        QList<SportsGame> collected;
        int failures = 0;
        // What the user is told when every league failed.
        HttpJson::Error worst = HttpJson::Error::Transport;
        HttpJson::Handle request;
        std::function<void()> done;
    };
    Refresh m_refresh;
};
