#include "services/UnlockCoordinator.h"

#include "core/Publish.h"

void UnlockCoordinator::setPhase(Phase phase)
{
    publish(*this, m_phase, phase, &UnlockCoordinator::phaseChanged);
}
