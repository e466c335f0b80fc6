// VolumeKeyGrab without a display: the test decides trust and refusals and presses keys.
#pragma once

#include "platform/VolumeKeyGrab.h"

#include <optional>

class FakeVolumeKeyGrab final : public VolumeKeyGrab
{
    Q_OBJECT

public:
    bool isTrusted() override { return trusted; }
    bool grab(QString *error = nullptr) override
    {
        ++grabAttempts;
        if (!refusal.isEmpty()) {
            if (error)
                *error = refusal;
            return false;
        }
        m_grabbed = true;
        return true;
    }
    void release() override { m_grabbed = false; }
    bool isGrabbed() const override { return m_grabbed; }
    void setProgramSession(const ProgramSession &given) override { session = given; }

    // A key press reaches us only while the keys are ours, as with a real grab.
    void press(const VolumeKeyPress &press)
    {
        if (m_grabbed)
            emit pressed(press);
    }
    // The display went away and took the grab with it.
    void loseGrab() { m_grabbed = false; }

    bool trusted = true;
    QString refusal; // non-empty: every grab fails with this reason
    int grabAttempts = 0;
    std::optional<ProgramSession> session; // the last one the helper passed on

private:
    bool m_grabbed = false;
};
