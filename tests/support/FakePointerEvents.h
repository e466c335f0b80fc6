// The system-wide left button, pressed by the test.
#pragma once

#include "platform/PointerEvents.h"

// Lets a test play the pointer source: start() counts each attempt, refused ones included, and a
// refusal leaves the started flag as it was. press(), drag() and release() emit their signals
// whether or not start() was called.
class FakePointerEvents final : public PointerEvents
{
public:
    bool start(QString *error) override
    {
        ++m_starts;
        if (m_refuse) {
            if (error)
                *error = QStringLiteral("refused");
            return false;
        }
        m_started = true;
        return true;
    }
    void stop() override { m_started = false; }
    bool isStarted() const override { return m_started; }

    void setRefuse(bool refuse) { m_refuse = refuse; }
    int starts() const { return m_starts; }
    void press() { Q_EMIT leftPressed(); }
    void drag() { Q_EMIT leftDragged(); }
    void release() { Q_EMIT leftReleased(); }

private:
    bool m_started = false;
    bool m_refuse = false;
    int m_starts = 0;
};
