// A hot-key registrar for tests: remembers what is registered under each identifier and
// refuses keys the test marks as taken.
#pragma once

#include "platform/HotKeyRegistrar.h"

#include <map>
#include <optional>
#include <vector>

class FakeHotKeyRegistrar final : public HotKeyRegistrar
{
public:
    bool registerHotKey(HotKeyId id, const HotKey &key, QString *error) override;
    void unregisterHotKey(HotKeyId id) override;
    void setHandler(HotKeyId id, std::function<void()> handler) override;

    std::optional<HotKey> registered(HotKeyId id) const;
    // Registrations of this key fail with `reason`.
    void refuse(const HotKey &key, const QString &reason);
    // Presses the hot key: runs the handler of whichever identifier holds `key`.
    bool press(const HotKey &key);
    int attempts() const { return m_attempts; }

private:
    std::map<HotKeyId, HotKey> m_registered;
    std::map<HotKeyId, std::function<void()>> m_handlers;
    std::vector<std::pair<HotKey, QString>> m_refused;
    int m_attempts = 0;
};
