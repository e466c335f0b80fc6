// Face unlock's progress; the closed notch shows its success glyphs in the success phase.
#pragma once

#include "core/SharedInstance.h"

#include <QObject>

class UnlockCoordinator : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UnlockCoordinator)

public:
    enum class Phase { idle, scanning, recognised, unlocking, success, failed, spoofed };
    // The beat of the success animation the closed notch's glyphs show.
    enum class SuccessBeat { scanning, recognised };

    static UnlockCoordinator &shared() { return SharedInstance<UnlockCoordinator>::get(); }
    static void resetSharedForTesting() { SharedInstance<UnlockCoordinator>::resetForTesting(); }

    Phase phase() const { return m_phase; }
    void setPhase(Phase phase);
    SuccessBeat successBeat() const { return m_successBeat; }
    void setSuccessBeat(SuccessBeat beat);

Q_SIGNALS:
    void willChange();
    void phaseChanged();
    void successBeatChanged();

private:
    friend class SharedInstance<UnlockCoordinator>;
    UnlockCoordinator() = default;

    Phase m_phase = Phase::idle;
    SuccessBeat m_successBeat = SuccessBeat::scanning;
};
