// The helper's registration on Linux: a systemd --user unit where a user manager runs,
// else an XDG autostart entry plus an immediate start.
#include "platform/ServiceRegistrarLinux.h"

#include "core/InstallLayout.h"
#include "core/Paths.h"
#include "platform/DesktopEntry.h"
#include "platform/LoginItem.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTextStream>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr auto kSystemdService = "org.freedesktop.systemd1";
constexpr auto kSystemdPath = "/org/freedesktop/systemd1";
constexpr auto kSystemdManager = "org.freedesktop.systemd1.Manager";
constexpr int kSystemdCallTimeoutMs = 10000;

bool isRunnable(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// systemd's command-line quoting: double quotes with C escapes; % and $ are its own
// specifier and variable marks, doubled to stay literal.
std::optional<QString> systemdArgument(const QString &argument)
{
    if (hasLineBreak(argument))
        return std::nullopt;
    QString out = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        else if (c == QLatin1Char('%') || c == QLatin1Char('$'))
            out += c;
        out += c;
    }
    return out + QLatin1Char('"');
}

// Replaces the file whole; unchanged text is left alone.
Result<bool, QString> writeFile(const QString &path, const QString &text)
{
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == text.toUtf8())
        return Result<bool, QString>::success(true);
    if (!Paths::ensureDir(QFileInfo(path).absolutePath()))
        return Result<bool, QString>::failure(QStringLiteral("cannot create the folder of %1").arg(path));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return Result<bool, QString>::failure(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return Result<bool, QString>::success(true);
}

// `systemctl --user mask` links the unit to /dev/null in the user's unit folder. Read from the
// file itself, so a mask holds while the manager does not answer.
bool isMaskLink(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode)
        && QFileInfo(path).symLinkTarget() == QLatin1String("/dev/null");
}

// The graphical session a process belongs to: its display and session bus, as its environment
// names them. Another X login, a nested or a remote session has its own.
QByteArray sessionOf(const QByteArray &environment)
{
    QByteArray display;
    QByteArray bus;
    for (const QByteArray &entry : environment.split('\0')) {
        if (entry.startsWith("DISPLAY="))
            display = entry.mid(8);
        else if (entry.startsWith("DBUS_SESSION_BUS_ADDRESS="))
            bus = entry.mid(25);
    }
    return display + '\n' + bus;
}

QByteArray ownSession()
{
    return qgetenv("DISPLAY") + '\n' + qgetenv("DBUS_SESSION_BUS_ADDRESS");
}

QString missingExecutable(const QString &path)
{
    return QStringLiteral("the helper executable is missing or not runnable: %1").arg(path);
}

} // namespace

std::unique_ptr<ServiceRegistrar> ServiceRegistrar::createSystem()
{
    const QString executable = InstallLayout::launchDir() + QStringLiteral("/quillbeam-helper");
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (SystemdUserRegistrar::isAvailable(bus))
        return std::make_unique<SystemdUserRegistrar>(
            executable, bus, Paths::configHome() + QStringLiteral("/systemd/user"));
    return std::make_unique<AutostartRegistrar>(executable, Paths::configHome() + QStringLiteral("/autostart"),
        QStringList(), [] { return LoginItem::createSystem()->isEnabled(); });
}

// --- systemd --user ---

SystemdUserRegistrar::SystemdUserRegistrar(QString executable, QDBusConnection bus, QString unitDir)
    : m_executable(std::move(executable))
    , m_bus(std::move(bus))
    , m_unitDir(std::move(unitDir))
{
}

bool SystemdUserRegistrar::isAvailable(const QDBusConnection &bus)
{
    return bus.isConnected() && bus.interface()
        && bus.interface()->isServiceRegistered(QString::fromLatin1(kSystemdService)).value();
}

std::optional<QString> SystemdUserRegistrar::unitText(const QString &executable)
{
    const auto command = systemdArgument(executable);
    if (!command)
        return std::nullopt;
    // Restarted after a crash, but within systemd's start limit, so a helper that cannot run
    // stops being retried. No DISPLAY is passed: the unit may start before the desktop exports
    // one (not every desktop uses graphical-session.target), so the helper takes the display
    // from the running program's environment.
    return QStringLiteral("# Written by Quillbeam: its background volume-key helper.\n"
                          "[Unit]\n"
                          "Description=Quillbeam volume-key helper\n"
                          "After=graphical-session.target\n"
                          "\n"
                          "[Service]\n"
                          "ExecStart=%1\n"
                          "Restart=on-failure\n"
                          "RestartSec=2\n"
                          "\n"
                          "[Install]\n"
                          "WantedBy=default.target\n")
        .arg(*command);
}

namespace {

// One call to the user manager; the error text when it failed.
std::optional<QString> callManager(const QDBusConnection &bus, const char *method, const QVariantList &arguments,
    QDBusMessage *reply = nullptr, const QString &ignoredError = QString())
{
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(kSystemdService),
        QString::fromLatin1(kSystemdPath), QString::fromLatin1(kSystemdManager), QString::fromLatin1(method));
    message.setArguments(arguments);
    const QDBusMessage answer = bus.call(message, QDBus::Block, kSystemdCallTimeoutMs);
    if (reply)
        *reply = answer;
    if (answer.type() != QDBusMessage::ErrorMessage || answer.errorName() == ignoredError)
        return std::nullopt;
    return QStringLiteral("systemd %1: %2 (%3)")
        .arg(QString::fromLatin1(method), answer.errorMessage(), answer.errorName());
}

} // namespace

ServiceRegistrar::Status SystemdUserRegistrar::status()
{
    if (!isRunnable(m_executable))
        return Status::NotFound;
    if (isMaskLink(m_unitDir + QLatin1Char('/') + QString::fromLatin1(kUnitName)))
        return Status::RequiresApproval;
    QDBusMessage reply;
    if (callManager(m_bus, "GetUnitFileState", {QString::fromLatin1(kUnitName)}, &reply) || reply.arguments().isEmpty())
        return Status::NotRegistered;
    const QString state = reply.arguments().constFirst().toString();
    if (state == QLatin1String("enabled") || state == QLatin1String("enabled-runtime"))
        return Status::Enabled;
    if (state.startsWith(QLatin1String("masked")))
        return Status::RequiresApproval;
    return Status::NotRegistered;
}

Result<bool, QString> SystemdUserRegistrar::registerService()
{
    using R = Result<bool, QString>;
    if (!isRunnable(m_executable))
        return R::failure(missingExecutable(m_executable));
    const auto text = unitText(m_executable);
    if (!text)
        return R::failure(QStringLiteral("the helper's path cannot be written in a unit file: %1").arg(m_executable));
    const QString unit = QString::fromLatin1(kUnitName);
    const QString path = m_unitDir + QLatin1Char('/') + unit;
    // A user's mask is a link to /dev/null where our unit file goes: writing the file would
    // quietly undo it. status() looks at the link itself, so this holds when the manager is silent.
    if (status() == Status::RequiresApproval)
        return R::failure(
            QStringLiteral("the helper's unit %1 is masked; unmask it with \"systemctl --user unmask %1\"").arg(unit));
    if (auto written = writeFile(path, *text); !written)
        return written;
    if (const auto error = callManager(m_bus, "Reload", {}))
        return R::failure(*error);
    if (const auto error = callManager(m_bus, "EnableUnitFiles", {QStringList {unit}, false, true}))
        return R::failure(*error);
    if (const auto error = callManager(m_bus, "StartUnit", {unit, QStringLiteral("replace")}))
        return R::failure(*error);
    return R::success(true);
}

Result<bool, QString> SystemdUserRegistrar::unregisterService()
{
    using R = Result<bool, QString>;
    const QString unit = QString::fromLatin1(kUnitName);
    // A unit that is not loaded has nothing to stop.
    if (const auto error = callManager(m_bus, "StopUnit", {unit, QStringLiteral("replace")}, nullptr,
            QStringLiteral("org.freedesktop.systemd1.NoSuchUnit")))
        return R::failure(*error);
    if (const auto error = callManager(m_bus, "DisableUnitFiles", {QStringList {unit}, false}))
        return R::failure(*error);
    return R::success(true);
}

// --- XDG autostart ---

AutostartRegistrar::AutostartRegistrar(
    QString executable, QString autostartDir, QStringList arguments, std::function<bool()> atLogin)
    : m_executable(std::move(executable))
    , m_autostartDir(std::move(autostartDir))
    , m_arguments(std::move(arguments))
    , m_atLogin(std::move(atLogin))
{
}

QString AutostartRegistrar::entryPath() const
{
    return m_autostartDir + QLatin1Char('/') + QString::fromLatin1(kEntryName);
}

std::optional<QString> AutostartRegistrar::entryText(const QString &executable, const QStringList &arguments)
{
    QStringList command;
    for (const QString &part : QStringList {executable} + arguments) {
        const auto quoted = DesktopEntry::execArgument(part);
        if (!quoted)
            return std::nullopt;
        command << *quoted;
    }
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Quillbeam Helper\n"
                          "Comment=Quillbeam volume-key helper\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(command.join(QLatin1Char(' ')));
}

ServiceRegistrar::Status AutostartRegistrar::status()
{
    if (!isRunnable(m_executable))
        return Status::NotFound;
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // Without login, the helper is this session's only: registered while it runs.
        if (m_atLogin && !m_atLogin() && !runningInstances().isEmpty())
            return Status::Enabled;
        return Status::NotRegistered;
    }
    // The desktop's startup settings switch an entry off; that is the user's call.
    if (DesktopEntry::isSwitchedOff(QString::fromUtf8(file.readAll())))
        return Status::RequiresApproval;
    return Status::Enabled;
}

QString AutostartRegistrar::helperTarget() const
{
    const QString target = QFileInfo(m_executable).canonicalFilePath();
    return target.isEmpty() ? QFileInfo(m_executable).absoluteFilePath() : target;
}

bool AutostartRegistrar::isSessionHelper(const QString &pid, const QString &target) const
{
    struct stat info;
    if (::stat(QFile::encodeName(QStringLiteral("/proc/") + pid).constData(), &info) != 0 || info.st_uid != ::getuid())
        return false;
    // A process whose executable was replaced since it started shows the old file as deleted.
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    if (exe != target && exe != target + QStringLiteral(" (deleted)"))
        return false;
    // Only this session's helper counts, and only it is ever signalled.
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    return environ.open(QIODevice::ReadOnly) && sessionOf(environ.readAll()) == ownSession();
}

QList<qint64> AutostartRegistrar::runningInstances() const
{
    const QString target = helperTarget();
    QList<qint64> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (isPid && isSessionHelper(entry, target))
            pids << pid;
    }
    return pids;
}

bool AutostartRegistrar::stopInstance(qint64 pid) const
{
    const int held = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (held < 0) {
        // A kernel before 5.3 has no pidfd: checked just before the signal, as well as it can be.
        return errno == ENOSYS && isSessionHelper(QString::number(pid), helperTarget())
            && ::kill(static_cast<pid_t>(pid), SIGTERM) == 0;
    }
    // Checked while held: the pid now names the held process, and a signal through the pidfd
    // reaches that process or, once it is gone, nothing.
    const bool stopped = isSessionHelper(QString::number(pid), helperTarget())
        && ::syscall(SYS_pidfd_send_signal, held, SIGTERM, nullptr, 0) == 0;
    ::close(held);
    return stopped;
}

Result<bool, QString> AutostartRegistrar::registerService()
{
    using R = Result<bool, QString>;
    if (!isRunnable(m_executable))
        return R::failure(missingExecutable(m_executable));
    if (status() == Status::RequiresApproval)
        return R::failure(
            QStringLiteral("the helper was switched off in the desktop's startup settings (%1)").arg(entryPath()));
    const auto text = entryText(m_executable, m_arguments);
    if (!text)
        return R::failure(
            QStringLiteral("the helper's command cannot be written in an autostart entry: %1").arg(m_executable));
    if (loginWanted()) {
        if (auto written = writeFile(entryPath(), *text); !written)
            return written;
    } else if (auto removed = removeEntry(); !removed) {
        // An entry from before, while the user did not ask for the program at login.
        return removed;
    }
    if (!runningInstances().isEmpty())
        return R::success(true);
    QProcess process;
    process.setProgram(m_executable);
    process.setArguments(m_arguments);
    process.setWorkingDirectory(Paths::homeDir());
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached())
        return R::failure(QStringLiteral("could not start %1: %2").arg(m_executable, process.errorString()));
    return R::success(true);
}

Result<bool, QString> AutostartRegistrar::removeEntry() const
{
    QFile entry(entryPath());
    if (entry.exists() && !entry.remove())
        return Result<bool, QString>::failure(
            QStringLiteral("cannot remove %1: %2").arg(entryPath(), entry.errorString()));
    return Result<bool, QString>::success(true);
}

Result<bool, QString> AutostartRegistrar::dropUnwantedLoginStart()
{
    if (loginWanted())
        return Result<bool, QString>::success(true);
    // One the user switched off in the desktop's startup settings starts nothing and is theirs.
    QFile file(entryPath());
    if (file.open(QIODevice::ReadOnly | QIODevice::Text) && DesktopEntry::isSwitchedOff(QString::fromUtf8(file.readAll())))
        return Result<bool, QString>::success(true);
    return removeEntry();
}

Result<bool, QString> AutostartRegistrar::unregisterService()
{
    using R = Result<bool, QString>;
    if (auto removed = removeEntry(); !removed)
        return removed;
    for (const qint64 pid : runningInstances())
        (void)stopInstance(pid);
    return R::success(true);
}
