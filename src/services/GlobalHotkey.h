// One system-wide keyboard shortcut and what it triggers. The program has two, each living
// for the whole process: circle search and window snapping. Registration goes through the
// hot-key layer; the stored key code and modifier mask are the settings' own numbers.
#pragma once

#include "platform/HotKeyRegistrar.h"

#include <QtGlobal>
#include <functional>
#include <optional>

class GlobalHotkey
{
    Q_DISABLE_COPY_MOVE(GlobalHotkey)

public:
    explicit GlobalHotkey(HotKeyId id);
    ~GlobalHotkey();

    static GlobalHotkey &circleSearch();
    static GlobalHotkey &windowSnap();

    HotKeyId id() const { return m_id; }
    // Run on the main thread, after the key event is handled, each time the key is pressed.
    void setOnTrigger(std::function<void()> onTrigger) { m_onTrigger = std::move(onTrigger); }
    const std::function<void()> &onTrigger() const { return m_onTrigger; }

    // Drops the current registration, then registers this combination. A refusal is logged
    // and leaves the key unregistered (the previous combination does not come back);
    // `error` says why in words.
    bool apply(quint32 keyCode, quint32 modifiers, QString *error = nullptr);
    void unregister();
    bool isRegistered() const { return m_registered; }
    // The combination registered now; nothing while none is.
    const std::optional<HotKey> &key() const { return m_key; }

    // The stored modifier mask of Qt's modifiers (command 0x100, shift 0x200, option 0x800,
    // control 0x1000); other flags are dropped.
    static quint32 carbonModifiers(Qt::KeyboardModifiers modifiers);

private:
    void installHandlerIfNeeded();

    HotKeyId m_id;
    std::function<void()> m_onTrigger;
    bool m_registered = false;
    std::optional<HotKey> m_key;
    // The layer that holds our handler (tests replace layers between cases).
    HotKeyRegistrar *m_handlerOwner = nullptr;
};
