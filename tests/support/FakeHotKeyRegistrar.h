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
    bool registerHotKey(HotKeyId id, const HotKey &key, QString *error, int *xError = nullptr) override;
    void unregisterHotKey(HotKeyId id) override;
    void setHandler(HotKeyId id, std::function<void()> handler) override;

    std::optional<HotKey> registered(HotKeyId id) const;
    // Registrations of this key fail with `reason` and, when not 0, that X error code.
    void refuse(const HotKey &key, const QString &reason, int xError = 0);
    // Presses the hot key: runs the handler of whichever identifier holds `key`.
    bool press(const HotKey &key);
    int attempts() const { return m_attempts; }

private:
    std::map<HotKeyId, HotKey> m_registered;
    std::map<HotKeyId, std::function<void()>> m_handlers;
    struct Refusal
    {
        HotKey key;
        QString reason;
        int xError = 0;
    };
    std::vector<Refusal> m_refused;
    int m_attempts = 0;
};
