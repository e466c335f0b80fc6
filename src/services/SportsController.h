// Live scores. The notch reads the game it may show on the closed notch.
#pragma once

#include "core/SharedInstance.h"
#include "services/SportsGame.h"

#include <QObject>
#include <optional>

class SportsController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SportsController)

public:
    static SportsController &shared() { return SharedInstance<SportsController>::get(); }
    static void resetSharedForTesting() { SharedInstance<SportsController>::resetForTesting(); }

    // The first live game with a favourite team, else the first live game, else none.
    const std::optional<SportsGame> &closedNotchGame() const { return m_closedNotchGame; }
    void setClosedNotchGame(const std::optional<SportsGame> &game);

Q_SIGNALS:
    void willChange();
    void closedNotchGameChanged();

private:
    friend class SharedInstance<SportsController>;
    SportsController() = default;

    std::optional<SportsGame> m_closedNotchGame;
};
