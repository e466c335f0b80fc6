#include "FakeHotKeyRegistrar.h"

bool FakeHotKeyRegistrar::registerHotKey(HotKeyId id, const HotKey &key, QString *error)
{
    ++m_attempts;
    for (const auto &[refused, reason] : m_refused) {
        if (refused == key) {
            if (error)
                *error = reason;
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

void FakeHotKeyRegistrar::refuse(const HotKey &key, const QString &reason)
{
    m_refused.emplace_back(key, reason);
}

bool FakeHotKeyRegistrar::press(const HotKey &key)
{
    for (const auto &[id, held] : m_registered) {
        if (held == key) {
            const auto handler = m_handlers.find(id);
            if (handler != m_handlers.end() && handler->second)
                handler->second();
            return true;
        }
    }
    return false;
}
