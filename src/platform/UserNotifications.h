// Notifications shown to the user by the desktop, delivered at once.
#pragma once

#include <QString>
#include <memory>

class UserNotifications
{
public:
    struct Content
    {
        QString title;
        QString body;
        // The desktop's own notification sound plays with it.
        bool sound = true;
        bool operator==(const Content &) const = default;
    };

    virtual ~UserNotifications() = default;
    static std::unique_ptr<UserNotifications> createSystem();

    // Returns at once. Nobody to show it, or a refusal, drops it without a word: the callers
    // have nothing to do about either.
    virtual void post(const Content &content) = 0;
};
