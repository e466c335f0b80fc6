// DebugNotifications that hands the test's actions straight to the listener.
#pragma once

#include "platform/DebugNotifications.h"

class FakeDebugNotifications final : public DebugNotifications
{
public:
    bool listen(Handler handler) override
    {
        m_handler = std::move(handler);
        return true;
    }

    bool isListening() const { return bool(m_handler); }
    // Delivers one post as an accepted sender's; false when nobody listens.
    bool post(const QString &action)
    {
        if (!m_handler)
            return false;
        m_handler(action);
        return true;
    }

private:
    Handler m_handler;
};
