// EventSound over the sound module (libcanberra and GSettings), loaded at the first sound.
#include "platform/EventSound.h"

#include "core/Log.h"
#include "platform/EventSoundBackend.h"

namespace {

class EventSoundCanberra final : public EventSound
{
public:
    bool isEnabled() override
    {
        // Without the module the desktop's switch cannot be read: the freedesktop default (on).
        EventSoundBackend *backend = EventSoundBackend::shared();
        return !backend || backend->isEnabled();
    }

    bool play(const QString &eventId) override
    {
        EventSoundBackend *backend = EventSoundBackend::shared();
        if (!backend)
            return false;
        const QString why = backend->play(eventId);
        if (!why.isEmpty())
            Log::trace(why);
        return why.isEmpty();
    }
};

} // namespace

std::unique_ptr<EventSound> EventSound::createSystem()
{
    return std::make_unique<EventSoundCanberra>();
}
