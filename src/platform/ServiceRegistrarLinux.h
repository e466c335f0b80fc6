// The two Linux forms of the helper's registration. Declared here so tests can build
// each one on their own folders, bus and executable.
#pragma once

#include "platform/ServiceRegistrar.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <functional>

// An instance of a systemd --user template unit per X display, started through the manager's
// D-Bus API; enabled (started at the next login) only while the user asked for the program at
// login. Another display's instance is never stopped.
class SystemdUserRegistrar final : public ServiceRegistrar
{
public:
    static constexpr auto kTemplateName = "quillbeam-helper@.service";
    // The one unit per user of earlier versions: removed when this session registers.
    static constexpr auto kOldUnitName = "quillbeam-helper.service";

    // `unitDir` is where the unit file goes ($XDG_CONFIG_HOME/systemd/user); `display` names
    // this session's instance. `atLogin` as for AutostartRegistrar.
    SystemdUserRegistrar(QString executable, QDBusConnection bus, QString unitDir, QByteArray display,
        std::function<bool()> atLogin = {});

    // Whether a user manager answers on the bus.
    static bool isAvailable(const QDBusConnection &bus);
    // The template unit's text for an executable; nothing when the path cannot be written in one.
    static std::optional<QString> unitText(const QString &executable);
    // This display's instance of the template, its name escaped as systemd-escape does; nothing
    // for what is not a display name.
    static std::optional<QString> instanceName(const QByteArray &display);
    // The active state of `unit` in the manager's answer to ListUnitsByNames; empty when the
    // answer does not list it or is not in the documented shape.
    static QString activeStateIn(const QDBusMessage &listUnitsReply, const QString &unit);

    Status status() override;
    Result<bool, QString> registerService() override;
    Result<bool, QString> unregisterService() override;
    Result<bool, QString> followLoginStart() override;
    QString executablePath() const override { return m_executable; }

private:
    bool loginWanted() const { return !m_atLogin || m_atLogin(); }
    bool isMasked() const;
    // The instance's active state ("active", "failed", …); empty when the manager cannot say.
    QString activeState() const;
    QString fileState(const QString &unit) const;
    Result<bool, QString> setEnabled(bool enabled) const;
    void retireOldUnit() const;

    QString m_executable;
    QDBusConnection m_bus;
    QString m_unitDir;
    QString m_instance;
    std::function<bool()> m_atLogin;
};

// An XDG autostart entry, for desktops without a user systemd; the helper is also
// started at once, since autostart only acts at the next login.
class AutostartRegistrar final : public ServiceRegistrar
{
public:
    static constexpr auto kEntryName = "quillbeam-helper.desktop";

    // `arguments` follow the executable (the real helper takes none). `atLogin` answers whether
    // the user asked for the program at login: only then is the entry kept (none: always).
    AutostartRegistrar(
        QString executable, QString autostartDir, QStringList arguments = {}, std::function<bool()> atLogin = {});

    // The entry's text; nothing when the command cannot be written in one.
    static std::optional<QString> entryText(const QString &executable, const QStringList &arguments);

    Status status() override;
    Result<bool, QString> registerService() override;
    Result<bool, QString> unregisterService() override;
    Result<bool, QString> followLoginStart() override;
    QString executablePath() const override { return m_executable; }

    // This user's processes running the executable in this graphical session (the same
    // display and session bus).
    QList<qint64> runningInstances() const;
    // Sends SIGTERM to `pid` only while it is still this session's helper: the process is held
    // by a pidfd while it is checked, so a pid reused in between is never signalled.
    bool stopInstance(qint64 pid) const;
    // This session's helpers running from another version folder of the same managed install.
    QList<qint64> earlierVersionsInstances() const;

private:
    QString entryPath() const;
    bool loginWanted() const { return !m_atLogin || m_atLogin(); }
    Result<bool, QString> removeEntry() const;
    QString helperTarget() const;
    bool isSessionHelper(const QString &pid, const QString &target) const;
    bool isSessionProcess(const QString &pid, const std::function<bool(const QString &exe)> &wanted) const;
    bool isEarlierVersionsHelper(const QString &pid) const;
    QList<qint64> processesWhere(const std::function<bool(const QString &pid)> &matches) const;
    // SIGTERM to `pid` only while `stillOurs` holds for the process the pid names.
    bool signalWhile(qint64 pid, const std::function<bool(const QString &pid)> &stillOurs) const;
    void endEarlierVersionsHelpers() const;

    QString m_executable;
    QString m_autostartDir;
    QStringList m_arguments;
    std::function<bool()> m_atLogin;
};
