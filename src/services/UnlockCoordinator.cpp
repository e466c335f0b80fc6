#include "services/UnlockCoordinator.h"

#include "core/Publish.h"

void UnlockCoordinator::setPhase(Phase phase)
{
    publish(*this, m_phase, phase, &UnlockCoordinator::phaseChanged);
}

void UnlockCoordinator::setSuccessBeat(SuccessBeat beat)
{
    publish(*this, m_successBeat, beat, &UnlockCoordinator::successBeatChanged);
}
