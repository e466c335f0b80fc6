// The helper's registration on Linux: an instance of a systemd --user template unit per display
// where a user manager runs, else an XDG autostart entry plus an immediate start.
#include "platform/ServiceRegistrarLinux.h"

#include "core/DisplayName.h"
#include "core/InstallLayout.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/PrivateFile.h"
#include "core/StoredFile.h"
#include "platform/DesktopEntry.h"
#include "platform/LoginItem.h"
#include "platform/ProcessEnvironment.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>
#include <cctype>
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
// How the unit files this program writes begin, in every version.
constexpr auto kWrittenByUs = "# Written by Quillbeam";
// A unit or desktop entry of a few lines; anything far larger is not one of ours.
constexpr qint64 kMaxEntryBytes = 64 * 1024;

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
    const StoredFile::Contents existing = StoredFile::read(path, {kMaxEntryBytes});
    if (existing.isRead() && existing.bytes == text.toUtf8())
        return Result<bool, QString>::success(true);
    if (!Paths::ensureDir(QFileInfo(path).absolutePath()))
        return Result<bool, QString>::failure(QStringLiteral("cannot create the folder of %1").arg(path));
    QString why;
    if (!PrivateFile::place(path, text.toUtf8(), PrivateFile::Replace::Always, &why))
        return Result<bool, QString>::failure(QStringLiteral("cannot write %1: %2").arg(path, why));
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
    auto atLogin = [] { return LoginItem::createSystem()->isEnabled(); };
    // The unit's instance is keyed by the display; without one this session has no name there.
    const QByteArray display = qgetenv("DISPLAY");
    if (SystemdUserRegistrar::instanceName(display) && SystemdUserRegistrar::isAvailable(bus))
        return std::make_unique<SystemdUserRegistrar>(
            executable, bus, Paths::configHome() + QStringLiteral("/systemd/user"), display, atLogin);
    return std::make_unique<AutostartRegistrar>(
        executable, Paths::configHome() + QStringLiteral("/autostart"), QStringList(), atLogin);
}

// --- systemd --user ---

SystemdUserRegistrar::SystemdUserRegistrar(
    QString executable, QDBusConnection bus, QString unitDir, QByteArray display, std::function<bool()> atLogin)
    : m_executable(std::move(executable))
    , m_bus(std::move(bus))
    , m_unitDir(std::move(unitDir))
    , m_instance(instanceName(display).value_or(QString()))
    , m_atLogin(std::move(atLogin))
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
    // One instance per X display, named after it: the helper serves the program on that display
    // alone and takes its X authority from the program's environment. Restarted after a crash,
    // but within systemd's start limit, so a helper that cannot run stops being retried.
    return QString::fromLatin1(kWrittenByUs)
        + QStringLiteral(": its background volume-key helper, one instance per X display.\n"
                         "[Unit]\n"
                         "Description=Quillbeam volume-key helper for display %I\n"
                         "After=graphical-session.target\n"
                         "\n"
                         "[Service]\n"
                         "ExecStart=%1\n"
                         "Environment=\"DISPLAY=%I\"\n"
                         "Restart=on-failure\n"
                         "RestartSec=2\n"
                         "\n"
                         "[Install]\n"
                         "WantedBy=default.target\n")
              .arg(*command);
}

std::optional<QString> SystemdUserRegistrar::instanceName(const QByteArray &display)
{
    if (!DisplayName::isValid(display))
        return std::nullopt;
    // systemd-escape: "/" becomes "-"; a leading "." and anything but letters, digits, ":", "_"
    // and inner "." become \xNN. The unit unescapes it again with %I.
    QString escaped;
    for (qsizetype i = 0; i < display.size(); ++i) {
        const char c = display.at(i);
        if (c == '/')
            escaped += QLatin1Char('-');
        else if ((c == '.' && i > 0) || c == ':' || c == '_' || std::isalnum(static_cast<unsigned char>(c)))
            escaped += QLatin1Char(c);
        else
            escaped += QStringLiteral("\\x%1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0'));
    }
    const QString name = QString::fromLatin1(kTemplateName);
    const QString instance = name.left(name.indexOf(QLatin1Char('@')) + 1) + escaped + QStringLiteral(".service");
    // systemd's longest unit name.
    if (instance.size() > 255)
        return std::nullopt;
    return instance;
}

namespace {

// One call to the user manager; the error text when it failed.
std::optional<QString> callManager(const QDBusConnection &bus, const char *method, const QVariantList &arguments,
    QDBusMessage *reply = nullptr, const QStringList &ignoredErrors = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(kSystemdService),
        QString::fromLatin1(kSystemdPath), QString::fromLatin1(kSystemdManager), QString::fromLatin1(method));
    message.setArguments(arguments);
    const QDBusMessage answer = bus.call(message, QDBus::Block, kSystemdCallTimeoutMs);
    if (reply)
        *reply = answer;
    if (answer.type() != QDBusMessage::ErrorMessage || ignoredErrors.contains(answer.errorName()))
        return std::nullopt;
    return QStringLiteral("systemd %1: %2 (%3)")
        .arg(QString::fromLatin1(method), answer.errorMessage(), answer.errorName());
}

const QStringList kUnknownUnit {
    QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"), QStringLiteral("org.freedesktop.DBus.Error.FileNotFound")};

// Programs of this user other than this one whose display is not ours, in our runtime folder:
// another graphical login, which a helper shared by all of them may be serving.
bool programRunsOnAnotherDisplay()
{
    const QString self = QString::number(::getpid());
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        struct stat info;
        if (entry == self || !entry.front().isDigit()
            || ::stat(QFile::encodeName(QStringLiteral("/proc/") + entry).constData(), &info) != 0
            || info.st_uid != ::getuid())
            continue;
        QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(entry));
        if (exe.endsWith(QLatin1String(" (deleted)")))
            exe.chop(10);
        if (QFileInfo(exe).fileName() != QLatin1String("quillbeam"))
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(entry));
        if (!environ.open(QIODevice::ReadOnly))
            continue;
        const QByteArray environment = environ.readAll();
        if (ProcessEnvironment::variableOf(environment, "XDG_RUNTIME_DIR") == runtimeDir
            && ProcessEnvironment::variableOf(environment, "DISPLAY") != display)
            return true;
    }
    return false;
}

} // namespace

bool SystemdUserRegistrar::isMasked() const
{
    // The template's mask holds every instance; an instance can be masked on its own too.
    if (isMaskLink(m_unitDir + QLatin1Char('/') + QString::fromLatin1(kTemplateName))
        || isMaskLink(m_unitDir + QLatin1Char('/') + m_instance))
        return true;
    return fileState(m_instance).startsWith(QLatin1String("masked"));
}

QString SystemdUserRegistrar::fileState(const QString &unit) const
{
    QDBusMessage reply;
    if (callManager(m_bus, "GetUnitFileState", {unit}, &reply) || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().toString();
}

QString SystemdUserRegistrar::activeState() const
{
    QDBusMessage reply;
    if (callManager(m_bus, "ListUnitsByNames", {QStringList {m_instance}}, &reply))
        return {};
    return activeStateIn(reply, m_instance);
}

QString SystemdUserRegistrar::activeStateIn(const QDBusMessage &listUnitsReply, const QString &unit)
{
    // a(ssssssouso): name, description, load state, active state, …; nothing else is read.
    if (listUnitsReply.type() != QDBusMessage::ReplyMessage || listUnitsReply.arguments().isEmpty()
        || listUnitsReply.signature() != QLatin1String("a(ssssssouso)"))
        return {};
    const QDBusArgument units = listUnitsReply.arguments().constFirst().value<QDBusArgument>();
    QString state;
    units.beginArray();
    while (!units.atEnd()) {
        QString name, description, load, active, sub, following, jobType;
        QDBusObjectPath path, jobPath;
        uint jobId = 0;
        units.beginStructure();
        units >> name >> description >> load >> active >> sub >> following >> path >> jobId >> jobType >> jobPath;
        units.endStructure();
        if (name == unit)
            state = active;
    }
    units.endArray();
    return state;
}

ServiceRegistrar::Status SystemdUserRegistrar::status()
{
    if (!isRunnable(m_executable))
        return Status::NotFound;
    if (m_instance.isEmpty())
        return Status::NotRegistered;
    if (isMasked())
        return Status::RequiresApproval;
    // Registered for this session while its instance is in the manager's hands (also failed or
    // waiting to restart) or set to start at login.
    const QString active = activeState();
    if (!active.isEmpty() && active != QLatin1String("inactive"))
        return Status::Enabled;
    const QString file = fileState(m_instance);
    if (file == QLatin1String("enabled") || file == QLatin1String("enabled-runtime"))
        return Status::Enabled;
    return Status::NotRegistered;
}

Result<bool, QString> SystemdUserRegistrar::setEnabled(bool enabled) const
{
    using R = Result<bool, QString>;
    const QString file = fileState(m_instance);
    const bool isEnabled = file == QLatin1String("enabled") || file == QLatin1String("enabled-runtime");
    if (enabled == isEnabled)
        return R::success(true);
    const auto error = enabled ? callManager(m_bus, "EnableUnitFiles", {QStringList {m_instance}, false, true})
                               : callManager(m_bus, "DisableUnitFiles", {QStringList {m_instance}, false});
    return error ? R::failure(*error) : R::success(true);
}

void SystemdUserRegistrar::retireOldUnit() const
{
    const QString unit = QString::fromLatin1(kOldUnitName);
    const QString path = m_unitDir + QLatin1Char('/') + unit;
    // Only the file an earlier version wrote; none, the user's mask of it or a unit of their own
    // is not ours to retire.
    const StoredFile::Contents file = StoredFile::read(path, {kMaxEntryBytes, false, true});
    if (!file.isRead() || !file.bytes.startsWith(kWrittenByUs))
        return;
    // One helper served every login of the user: stopped only when no other login may use it.
    if (!programRunsOnAnotherDisplay())
        (void)callManager(m_bus, "StopUnit", {unit, QStringLiteral("replace")}, nullptr, kUnknownUnit);
    (void)callManager(m_bus, "DisableUnitFiles", {QStringList {unit}, false}, nullptr, kUnknownUnit);
    if (!QFile::remove(path))
        Log::failure(QStringLiteral("could not remove the helper's old unit %1").arg(path));
}

Result<bool, QString> SystemdUserRegistrar::registerService()
{
    using R = Result<bool, QString>;
    if (!isRunnable(m_executable))
        return R::failure(missingExecutable(m_executable));
    if (m_instance.isEmpty())
        return R::failure(QStringLiteral("this session has no X display to run the helper for"));
    const auto text = unitText(m_executable);
    if (!text)
        return R::failure(QStringLiteral("the helper's path cannot be written in a unit file: %1").arg(m_executable));
    const QString path = m_unitDir + QLatin1Char('/') + QString::fromLatin1(kTemplateName);
    // A user's mask is a link to /dev/null where our unit file goes: writing the file would
    // quietly undo it. The link itself is looked at, so this holds when the manager is silent.
    if (isMasked())
        return R::failure(
            QStringLiteral("the helper's unit %1 is masked; unmask it with \"systemctl --user unmask %1\"")
                .arg(isMaskLink(path) ? QString::fromLatin1(kTemplateName) : m_instance));
    if (auto written = writeFile(path, *text); !written)
        return written;
    retireOldUnit();
    if (const auto error = callManager(m_bus, "Reload", {}))
        return R::failure(*error);
    if (auto enabled = setEnabled(loginWanted()); !enabled)
        return enabled;
    if (const auto error = callManager(m_bus, "StartUnit", {m_instance, QStringLiteral("replace")}))
        return R::failure(*error);
    return R::success(true);
}

Result<bool, QString> SystemdUserRegistrar::unregisterService()
{
    using R = Result<bool, QString>;
    if (m_instance.isEmpty())
        return R::success(true);
    // Only this display's instance. One that is not loaded has nothing to stop; a failed one is
    // forgotten, so it no longer counts as registered.
    if (const auto error
        = callManager(m_bus, "StopUnit", {m_instance, QStringLiteral("replace")}, nullptr, kUnknownUnit))
        return R::failure(*error);
    (void)callManager(m_bus, "ResetFailedUnit", {m_instance}, nullptr, kUnknownUnit);
    if (const auto error
        = callManager(m_bus, "DisableUnitFiles", {QStringList {m_instance}, false}, nullptr, kUnknownUnit))
        return R::failure(*error);
    return R::success(true);
}

Result<bool, QString> SystemdUserRegistrar::followLoginStart()
{
    using R = Result<bool, QString>;
    if (m_instance.isEmpty() || isMasked())
        return R::success(true);
    // Asked for: enabled once this session's helper is registered (the next registration
    // enables it otherwise). Not asked for: disabled; the running instance is left alone.
    if (loginWanted() && status() != Status::Enabled)
        return R::success(true);
    return setEnabled(loginWanted());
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
    const std::optional<QByteArray> entry = StoredFile::take(entryPath(), {kMaxEntryBytes});
    if (!entry) {
        // Without login, the helper is this session's only: registered while it runs.
        if (m_atLogin && !m_atLogin() && !runningInstances().isEmpty())
            return Status::Enabled;
        return Status::NotRegistered;
    }
    // The desktop's startup settings switch an entry off; that is the user's call.
    if (DesktopEntry::isSwitchedOff(QString::fromUtf8(*entry)))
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
    return isSessionProcess(pid, [&target](const QString &exe) { return exe == target; });
}

bool AutostartRegistrar::isSessionProcess(
    const QString &pid, const std::function<bool(const QString &exe)> &wanted) const
{
    struct stat info;
    if (::stat(QFile::encodeName(QStringLiteral("/proc/") + pid).constData(), &info) != 0 || info.st_uid != ::getuid())
        return false;
    // A process whose executable was replaced since it started shows the old file as deleted.
    QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    if (exe.endsWith(QLatin1String(" (deleted)")))
        exe.chop(int(qstrlen(" (deleted)")));
    if (exe.isEmpty() || !wanted(exe))
        return false;
    // Only this session's helper counts, and only it is ever signalled.
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    return environ.open(QIODevice::ReadOnly) && ProcessEnvironment::sessionOf(environ.readAll()) == ownSession();
}

bool AutostartRegistrar::isEarlierVersionsHelper(const QString &pid) const
{
    // <root>/versions/<other version>/bin/<the helper's name>, beside this version's.
    const QString target = helperTarget();
    const std::optional<InstallLayout::Managed> place = InstallLayout::placeOf(QFileInfo(target).path());
    if (!place)
        return false;
    const QString versions = place->root + QStringLiteral("/versions/");
    const QString tail = QStringLiteral("/bin/") + QFileInfo(target).fileName();
    return isSessionProcess(pid, [&](const QString &exe) {
        if (exe == target || !exe.startsWith(versions) || !exe.endsWith(tail))
            return false;
        const QString version = exe.mid(versions.size(), exe.size() - versions.size() - tail.size());
        return !version.isEmpty() && !version.contains(QLatin1Char('/'));
    });
}

QList<qint64> AutostartRegistrar::processesWhere(const std::function<bool(const QString &pid)> &matches) const
{
    QList<qint64> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (isPid && matches(entry))
            pids << pid;
    }
    return pids;
}

QList<qint64> AutostartRegistrar::runningInstances() const
{
    const QString target = helperTarget();
    return processesWhere([&](const QString &pid) { return isSessionHelper(pid, target); });
}

QList<qint64> AutostartRegistrar::earlierVersionsInstances() const
{
    return processesWhere([this](const QString &pid) { return isEarlierVersionsHelper(pid); });
}

bool AutostartRegistrar::stopInstance(qint64 pid) const
{
    const QString target = helperTarget();
    return signalWhile(pid, [&](const QString &held) { return isSessionHelper(held, target); });
}

bool AutostartRegistrar::signalWhile(qint64 pid, const std::function<bool(const QString &pid)> &stillOurs) const
{
    const int held = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (held < 0) {
        // A kernel before 5.3 has no pidfd: checked just before the signal, as well as it can be.
        return errno == ENOSYS && stillOurs(QString::number(pid)) && ::kill(static_cast<pid_t>(pid), SIGTERM) == 0;
    }
    // Checked while held: the pid now names the held process, and a signal through the pidfd
    // reaches that process or, once it is gone, nothing.
    const bool stopped
        = stillOurs(QString::number(pid)) && ::syscall(SYS_pidfd_send_signal, held, SIGTERM, nullptr, 0) == 0;
    ::close(held);
    return stopped;
}

void AutostartRegistrar::endEarlierVersionsHelpers() const
{
    // An update relaunched the program from a new version folder: the helper the version before
    // started runs on, and would take the keys beside this version's own.
    for (const qint64 pid : earlierVersionsInstances()) {
        if (signalWhile(pid, [this](const QString &held) { return isEarlierVersionsHelper(held); }))
            Log::info(QStringLiteral("ended the helper an earlier version started (pid %1)").arg(pid));
    }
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
    endEarlierVersionsHelpers();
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

Result<bool, QString> AutostartRegistrar::followLoginStart()
{
    using R = Result<bool, QString>;
    // One the user switched off in the desktop's startup settings starts nothing and is theirs.
    const std::optional<QByteArray> entry = StoredFile::take(entryPath(), {kMaxEntryBytes});
    if (entry && DesktopEntry::isSwitchedOff(QString::fromUtf8(*entry)))
        return R::success(true);
    if (!loginWanted())
        return removeEntry();
    // Asked for: written for this session's helper; without one the next registration writes it.
    const auto text = entryText(m_executable, m_arguments);
    if (!text || !isRunnable(m_executable) || runningInstances().isEmpty())
        return R::success(true);
    return writeFile(entryPath(), *text);
}

Result<bool, QString> AutostartRegistrar::unregisterService()
{
    using R = Result<bool, QString>;
    if (auto removed = removeEntry(); !removed)
        return removed;
    for (const qint64 pid : runningInstances())
        (void)stopInstance(pid);
    endEarlierVersionsHelpers();
    return R::success(true);
}
