// The sound module's backend (BackendModule): libcanberra, with the desktop's switch read from
// GSettings. They and GIO's libraries are mapped only once a sound is asked for.
#pragma once

#include "platform/BackendModule.h"

#include <QString>

class EventSoundBackend
{
public:
    static constexpr auto kModule = "sound";

    virtual ~EventSoundBackend() = default;
    // As EventSound::isEnabled.
    virtual bool isEnabled() = 0;
    // Plays as EventSound::play; empty when it plays, else why not (for the log).
    virtual QString play(const QString &eventId) = 0;

    // The loaded module's backend, or null when it cannot be loaded.
    static EventSoundBackend *shared() { return BackendModule::load<EventSoundBackend>(); }
};
