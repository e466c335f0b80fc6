#include "services/SportsController.h"

void SportsController::setClosedNotchGame(const std::optional<SportsGame> &game)
{
    Q_EMIT willChange();
    m_closedNotchGame = game;
    Q_EMIT closedNotchGameChanged();
}
