// UserNotifications that records what would have been posted.
#pragma once

#include "platform/UserNotifications.h"

#include <QList>

class FakeUserNotifications final : public UserNotifications
{
public:
    void post(const Content &content) override { posted << content; }

    QList<Content> posted;
};
