#include "services/CircleSearchController.h"

void CircleSearchController::setState(const State &state)
{
    Q_EMIT willChange();
    m_state = state;
    Q_EMIT stateChanged();
}
