// The Linux sleep inhibitor, declared here so tests can hand it their own buses.
#pragma once

#include "platform/SleepInhibitor.h"

#include <QDBusConnection>
#include <map>

class DBusSleepInhibitor final : public SleepInhibitor
{
public:
    // The screen saver is asked on `sessionBus`, logind on `systemBus`.
    DBusSleepInhibitor(QDBusConnection sessionBus, QDBusConnection systemBus);
    ~DBusSleepInhibitor() override;

    std::optional<Cookie> inhibit(const QString &reason) override;
    void release(Cookie cookie) override;

private:
    struct Hold
    {
        // The screen saver's path and cookie, or the logind inhibitor's descriptor.
        QString screenSaverPath;
        quint32 screenSaverCookie = 0;
        int logindFd = -1;
    };

    std::optional<Hold> inhibitScreenSaver(const QString &reason);
    std::optional<Hold> inhibitLogind(const QString &reason);

    QDBusConnection m_sessionBus;
    QDBusConnection m_systemBus;
    std::map<Cookie, Hold> m_holds;
    Cookie m_nextCookie = 1;
};
