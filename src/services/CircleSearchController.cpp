#include "services/CircleSearchController.h"

#include "core/Publish.h"

void CircleSearchController::setState(const State &state)
{
    publish(*this, m_state, state, &CircleSearchController::stateChanged);
}
