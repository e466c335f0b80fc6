/*
 * Keeps registrations, handlers and refusals in separate containers. Handlers are looked up by
 * identifier only when a key is pressed, so setHandler may come before or after registerHotKey,
 * and a handler outlives unregisterHotKey.
 */
#include "FakeHotKeyRegistrar.h"

bool FakeHotKeyRegistrar::registerHotKey(HotKeyId id, const HotKey &key, QString *error, int *xError)
{
    // Refused registrations count as attempts too.
    ++m_attempts;
    if (xError)
        *xError = 0;
    for (const Refusal &refusal : m_refused) {
        if (refusal.key == key) {
            if (error)
                *error = refusal.reason;
            if (xError)
                *xError = refusal.xError;
            // An earlier key held under this identifier stays registered.
            return false;
        }
    }
    m_registered[id] = key;
    return true;
}

void FakeHotKeyRegistrar::unregisterHotKey(HotKeyId id)
{
    m_registered.erase(id);
}

void FakeHotKeyRegistrar::setHandler(HotKeyId id, std::function<void()> handler)
{
    m_handlers[id] = std::move(handler);
}

std::optional<HotKey> FakeHotKeyRegistrar::registered(HotKeyId id) const
{
    const auto it = m_registered.find(id);
    return it == m_registered.end() ? std::nullopt : std::optional<HotKey>(it->second);
}

void FakeHotKeyRegistrar::refuse(const HotKey &key, const QString &reason, int xError)
{
    m_refused.push_back({key, reason, xError});
}

bool FakeHotKeyRegistrar::press(const HotKey &key)
{
    for (const auto &[id, held] : m_registered) {
        if (held == key) {
            const auto handler = m_handlers.find(id);
            if (handler != m_handlers.end() && handler->second)
                handler->second();
            // True means the key is held, even if no handler ran.
            return true;
        }
    }
    return false;
}
