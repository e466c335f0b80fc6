// The Linux hot-key backend. Grabbing keys on X11 is not built yet, so every registration
// is refused with a message the user can read, instead of pretending to succeed.
#include "platform/HotKeyRegistrar.h"

#include "core/Log.h"

namespace {

class LinuxHotKeyRegistrar final : public HotKeyRegistrar
{
public:
    bool registerHotKey(HotKeyId id, const HotKey &key, QString *error) override
    {
        const QString reason = QStringLiteral("Global shortcuts are not available on this system yet.");
        Log::info(QStringLiteral("hot key %1 not registered (key code %2, modifiers %3): %4")
                      .arg(int(id))
                      .arg(key.keyCode)
                      .arg(key.modifiers)
                      .arg(reason));
        if (error)
            *error = reason;
        return false;
    }

    void unregisterHotKey(HotKeyId) override { }
    void setHandler(HotKeyId, std::function<void()>) override { }
};

} // namespace

std::unique_ptr<HotKeyRegistrar> HotKeyRegistrar::createSystem()
{
    return std::make_unique<LinuxHotKeyRegistrar>();
}
