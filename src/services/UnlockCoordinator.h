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

    static UnlockCoordinator &shared() { return SharedInstance<UnlockCoordinator>::get(); }
    static void resetSharedForTesting() { SharedInstance<UnlockCoordinator>::resetForTesting(); }

    Phase phase() const { return m_phase; }
    void setPhase(Phase phase);

Q_SIGNALS:
    void willChange();
    void phaseChanged();

private:
    friend class SharedInstance<UnlockCoordinator>;
    UnlockCoordinator() = default;

    Phase m_phase = Phase::idle;
};
