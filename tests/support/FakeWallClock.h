// A wall clock for tests: a fixed start that moves with the virtual scheduler, if one is given,
// and with set()/advance().
#pragma once

#include "core/Scheduler.h"
#include "core/WallClock.h"

class FakeWallClock final : public WallClock
{
public:
    explicit FakeWallClock(QDateTime start, const Scheduler *virtualTime = nullptr)
        : m_start(std::move(start))
        , m_virtualTime(virtualTime)
        , m_originMs(virtualTime ? virtualTime->nowMs() : 0)
    {
    }

    QDateTime now() const override { return m_start.addMSecs(elapsedMs()); }
    void set(QDateTime time)
    {
        m_start = std::move(time);
        m_originMs = m_virtualTime ? m_virtualTime->nowMs() : 0;
        m_advancedMs = 0;
    }
    void advance(qint64 ms) { m_advancedMs += ms; }

private:
    qint64 elapsedMs() const { return m_advancedMs + (m_virtualTime ? m_virtualTime->nowMs() - m_originMs : 0); }

    QDateTime m_start;
    const Scheduler *m_virtualTime = nullptr;
    qint64 m_originMs = 0;
    qint64 m_advancedMs = 0;
};

// Installs a FakeWallClock as WallClock::shared() for the scope.
class ScopedWallClock
{
public:
    explicit ScopedWallClock(QDateTime start, const Scheduler *virtualTime = nullptr)
        : m_clock(std::move(start), virtualTime)
    {
        WallClock::setShared(&m_clock);
    }
    ~ScopedWallClock() { WallClock::setShared(nullptr); }
    FakeWallClock &operator*() { return m_clock; }
    FakeWallClock *operator->() { return &m_clock; }

private:
    FakeWallClock m_clock;
};
