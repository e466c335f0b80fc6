#include "services/UnlockCoordinator.h"

void UnlockCoordinator::setPhase(Phase phase)
{
    Q_EMIT willChange();
    m_phase = phase;
    Q_EMIT phaseChanged();
}
