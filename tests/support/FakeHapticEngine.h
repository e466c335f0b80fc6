// A haptic engine that records when each tap was asked for, on the shared scheduler's clock.
#pragma once

#include "core/Scheduler.h"
#include "platform/HapticEngine.h"

#include <QList>

class FakeHapticEngine final : public HapticEngine
{
public:
    bool isAvailable() const override { return true; }
    void performLevelChange() override { tapsAtMs << Scheduler::shared().nowMs(); }
    void performAlignment() override { alignmentTapsAtMs << Scheduler::shared().nowMs(); }

    QList<qint64> tapsAtMs; // level-change taps
    QList<qint64> alignmentTapsAtMs;
};
