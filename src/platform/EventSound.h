// The desktop's event sounds: named sounds of the freedesktop sound theme, played
// through the sound server, and whether the user wants them at all.
#pragma once

#include <QString>
#include <memory>

class EventSound
{
public:
    // The theme's name for the volume feedback sound.
    static constexpr auto kVolumeChange = "audio-volume-change";

    virtual ~EventSound() = default;
    static std::unique_ptr<EventSound> createSystem();

    // The desktop's "event sounds" switch.
    virtual bool isEnabled() = 0;
    // Plays the sound for `eventId` from its start, cutting short the same sound still
    // playing; false when there is nothing to play it with or no such sound.
    virtual bool play(const QString &eventId) = 0;
};
