#include "services/SportsController.h"

#include "core/Publish.h"

void SportsController::setClosedNotchGame(const std::optional<SportsGame> &game)
{
    publish(*this, m_closedNotchGame, game, &SportsController::closedNotchGameChanged);
}
