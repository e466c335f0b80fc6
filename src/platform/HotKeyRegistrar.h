// System-wide hot keys. Keys are given in their stored form (macOS virtual key code and
// modifier mask, see HotKeyCodes.h); the backend translates them when it grabs them.
#pragma once

#include "platform/HotKeyCodes.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

struct HotKey
{
    quint32 keyCode = 0;
    quint32 modifiers = 0;

    bool operator==(const HotKey &) const = default;
};

// The program's hot keys; the numbers are their identifiers in the system registration.
enum class HotKeyId { CircleSearch = 1, WindowSnap = 2 };

class HotKeyRegistrar
{
public:
    virtual ~HotKeyRegistrar() = default;

    // Registers `key` under `id` in place of what `id` held. On failure the previous
    // registration stays as it was, `error` says why in words for the user and `xError`
    // holds the X server's error code when it was the server that refused (else 0).
    [[nodiscard]] virtual bool registerHotKey(HotKeyId id, const HotKey &key, QString *error, int *xError = nullptr)
        = 0;
    virtual void unregisterHotKey(HotKeyId id) = 0;
    // Run on the main thread each time the hot key under `id` is pressed.
    virtual void setHandler(HotKeyId id, std::function<void()> handler) = 0;
    // The stored form of the key with this X11 keycode in the keyboard layout the grabs use
    // (see HotKeyCodes::recordedKey). Without a layout of its own: the key's place on a US
    // keyboard.
    virtual std::optional<HotKeyCodes::RecordedKey> recordedKey(quint32 x11Keycode)
    {
        const std::optional<quint32> code = HotKeyCodes::keyCodeForX11Keycode(x11Keycode);
        return code ? std::optional(HotKeyCodes::RecordedKey {*code, HotKeyCodes::keyText(*code)}) : std::nullopt;
    }

    static std::unique_ptr<HotKeyRegistrar> createSystem();
};
