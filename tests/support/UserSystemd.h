// A real systemd user manager of a test's own: started in a mount namespace where
// /run/systemd/system exists (so it runs on a machine not booted with systemd), with the
// environment it is given; its runtime folder is the test's, so its bus (started by its own
// sockets) is $XDG_RUNTIME_DIR/bus, which starts none of the machine's session services. Ended
// with everything it started when it goes.
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

class UserSystemd
{
    Q_DISABLE_COPY_MOVE(UserSystemd)

public:
    // `environment` must name a private XDG_RUNTIME_DIR and the XDG_CONFIG_HOME whose
    // systemd/user folder holds the test's units.
    explicit UserSystemd(const QProcessEnvironment &environment);
    ~UserSystemd();

    // Empty once the manager answers on its bus; else why it cannot run here.
    QString unavailable() const { return m_unavailable; }
    QString busAddress() const { return m_busAddress; }
    // A connection of this process to the manager's bus.
    QDBusConnection connection() const { return QDBusConnection(m_connection); }
    // Asks the manager (org.freedesktop.systemd1.Manager) as systemctl --user would.
    QDBusMessage ask(const char *method, const QVariantList &arguments) const;
    // The unit's active state ("active", "inactive", …); empty when the manager cannot say.
    QString activeState(const QString &unit) const;

private:
    QProcess m_manager;
    QString m_busAddress;
    QString m_connection;
    QString m_unavailable;
};
