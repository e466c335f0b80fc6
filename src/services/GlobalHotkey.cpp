#include "services/GlobalHotkey.h"

#include "core/Log.h"
#include "platform/HotKeyCodes.h"
#include "platform/Platform.h"

GlobalHotkey::GlobalHotkey(HotKeyId id)
    : m_id(id)
{
}

GlobalHotkey::~GlobalHotkey()
{
    if (!m_handlerOwner || !Platform::shared().has<HotKeyRegistrar>())
        return;
    HotKeyRegistrar &registrar = Platform::shared().get<HotKeyRegistrar>();
    if (&registrar != m_handlerOwner)
        return;
    registrar.setHandler(m_id, {});
    if (m_registered)
        registrar.unregisterHotKey(m_id);
}

GlobalHotkey &GlobalHotkey::circleSearch()
{
    static GlobalHotkey key(HotKeyId::CircleSearch);
    return key;
}

GlobalHotkey &GlobalHotkey::windowSnap()
{
    static GlobalHotkey key(HotKeyId::WindowSnap);
    return key;
}

quint32 GlobalHotkey::carbonModifiers(Qt::KeyboardModifiers modifiers)
{
    return HotKeyCodes::modifierMask(modifiers);
}

void GlobalHotkey::installHandlerIfNeeded()
{
    HotKeyRegistrar &registrar = Platform::shared().get<HotKeyRegistrar>();
    if (m_handlerOwner == &registrar)
        return;
    m_handlerOwner = &registrar;
    // The layer calls on a later turn of the loop; the trigger is read when the key fires.
    registrar.setHandler(m_id, [this] {
        if (m_onTrigger)
            m_onTrigger();
    });
}

bool GlobalHotkey::apply(quint32 keyCode, quint32 modifiers, QString *error)
{
    HotKeyRegistrar &registrar = Platform::shared().get<HotKeyRegistrar>();
    registrar.unregisterHotKey(m_id);
    m_registered = false;
    m_key.reset();
    installHandlerIfNeeded();
    QString reason;
    int xError = 0;
    if (!registrar.registerHotKey(m_id, HotKey {keyCode, modifiers}, &reason, &xError)) {
        // One line; the X server's error code stands where a status code would. A refusal
        // that never reached the server (no display, a key no layout has) gives its reason.
        Log::failure(QStringLiteral("RegisterEventHotKey failed (%1)").arg(xError ? QString::number(xError) : reason));
        if (error)
            *error = reason;
        return false;
    }
    m_registered = true;
    m_key = HotKey {keyCode, modifiers};
    return true;
}

void GlobalHotkey::unregister()
{
    if (!m_registered)
        return;
    Platform::shared().get<HotKeyRegistrar>().unregisterHotKey(m_id);
    m_registered = false;
    m_key.reset();
}
