// A session bus of one test's own (dbus-daemon --session), so that players and
// bridges of tests running in parallel never see each other.
#pragma once

#include <QProcess>
#include <QString>

class PrivateSessionBus
{
    Q_DISABLE_COPY_MOVE(PrivateSessionBus)

public:
    PrivateSessionBus();
    ~PrivateSessionBus();

    bool isRunning() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};
