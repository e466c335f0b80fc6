// The Linux notifications: org.freedesktop.Notifications on the session bus, declared here so
// tests can hand it a bus of their own.
#pragma once

#include "platform/UserNotifications.h"

#include <QDBusConnection>

class DBusUserNotifications final : public UserNotifications
{
public:
    explicit DBusUserNotifications(QDBusConnection bus);

    void post(const Content &content) override;

private:
    QDBusConnection m_bus;
};
