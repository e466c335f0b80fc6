// EventSound that records what would have played.
#pragma once

#include "platform/EventSound.h"

#include <QStringList>

// Notes the event ids that would have sounded; play() heeds hasSounds alone, so consulting
// isEnabled() is left to the caller.
class FakeEventSound final : public EventSound
{
public:
    bool isEnabled() override { return enabled; }
    bool play(const QString &eventId) override
    {
        if (!hasSounds)
            return false;
        played << eventId;
        return true;
    }

    bool enabled = true;
    bool hasSounds = true;
    QStringList played;
};
