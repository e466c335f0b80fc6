// The lock state from logind's session (its LockedHint) and the desktop's screen saver, the
// lock through logind, the screen saver or xdg-screensaver in turn, and the X server's word on
// keyboard grabs and idle time.
#include "platform/SessionLockLinux.h"

#include "core/Log.h"
#include "platform/DBusRead.h"
#include "platform/X11Connection.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QPointer>
#include <QProcess>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kLogindSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
// The standard path, then the one older KDE versions use.
const QStringList kScreenSaverPaths = {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")};
// Blocks the caller for at most `timeoutMs`. A bus that is not connected gives the same kind of
// error message as a missing service, so callers need no separate case for it.
QDBusMessage call(const QDBusConnection &bus, int timeoutMs, const QString &service, const QString &path,
    const QString &interface, const QString &method, const QVariantList &arguments = {})
{
    // Without the bus there is no such service to ask.
    if (!bus.isConnected())
        return QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"), QString());
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    // A desktop without the service answers at once instead of starting one.
    message.setAutoStartService(false);
    return bus.call(message, QDBus::Block, timeoutMs);
}

// Error messages and a default-constructed, invalid message both count as no reply, so arguments
// are read only from a real answer.
bool isReply(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ReplyMessage;
}

// Calls the screen saver on the standard path, then the older one when that object is missing.
QDBusMessage callScreenSaver(const QDBusConnection &bus, int timeoutMs, const QString &method)
{
    QDBusMessage reply;
    for (const QString &path : kScreenSaverPaths) {
        reply = call(bus, timeoutMs, kScreenSaver, path, kScreenSaver, method);
        // Only a missing object or method moves on to the older path. A timeout or an absent
        // service ends the loop, so an unresponsive service costs one timeout instead of two.
        if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownObject")
            && reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
            break;
    }
    return reply;
}

// A short-lived connection, so a display that goes away never leaves us holding a dead one.
class XDisplay
{
    Q_DISABLE_COPY_MOVE(XDisplay)

public:
    // Leaves the pointer null in a Wayland session or when the display cannot be opened, so each
    // user checks get() first. An empty name becomes a null pointer, which makes XOpenDisplay take
    // the display from the DISPLAY variable.
    explicit XDisplay(const QByteArray &name)
        : m_display(
            X11Connection::isWaylandSession() ? nullptr : XOpenDisplay(name.isEmpty() ? nullptr : name.constData()))
    {
    }
    ~XDisplay()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Display *get() const { return m_display; }

private:
    Display *m_display;
};

} // namespace

std::unique_ptr<SessionLock> SessionLock::createSystem()
{
    return std::make_unique<LinuxSessionLock>(LinuxSessionLock::Options {QDBusConnection::systemBus(),
        QDBusConnection::sessionBus(), qEnvironmentVariable("XDG_SESSION_ID"), X11Connection::displayName()});
}

// Without a session it subscribes to nothing, so no event is ever raised, and readLocked() answers
// false from then on.
LinuxSessionLock::LinuxSessionLock(Options options)
    : m_options(std::move(options))
    , m_lockConfirm(Scheduler::shared())
{
    m_sessionPath = findSession();
    if (m_sessionPath.isEmpty()) {
        Log::info(QStringLiteral("no login session found: %1").arg(QLatin1String(kNotAvailable)));
        return;
    }
    // Any sender may reach our slots; each one checks that the service's owner sent it.
    QDBusConnection system = m_options.systemBus;
    system.connect(QString(), m_sessionPath, kProperties, QStringLiteral("PropertiesChanged"), this,
        SLOT(onSessionProperties(QDBusMessage)));
    system.connect(QString(), kLogindPath, kLogindManager, QStringLiteral("PrepareForSleep"), this,
        SLOT(onPrepareForSleep(QDBusMessage)));
    QDBusConnection session = m_options.sessionBus;
    // The path is left open as well as the sender, because the screen saver may emit from either
    // of the paths in kScreenSaverPaths.
    session.connect(QString(), QString(), kScreenSaver, QStringLiteral("ActiveChanged"), this,
        SLOT(onScreenSaverActive(QDBusMessage)));
    // Read after subscribing: a change that lands in between still brings a signal, which
    // confirmLockState() compares with this value. The starting state itself raises no event.
    m_locked = isLocked();
}

LinuxSessionLock::~LinuxSessionLock()
{
    // A lock program may still be running. QProcess's destructor would kill it, so it has to leave
    // our children before the QObject base deletes them, and its signals must no longer reach
    // lambdas that use this object.
    if (m_lockProcess) {
        m_lockProcess->disconnect(this);
        // It is not waited for: the lock it asked for goes on without us.
        m_lockProcess->setParent(nullptr);
        QObject::connect(m_lockProcess, &QProcess::finished, m_lockProcess, &QObject::deleteLater);
    }
}

// Tries the configured session id first, then the session logind has on record for our own
// process. The result is empty when neither is known, and the constructor takes that as no
// session.
QString LinuxSessionLock::findSession()
{
    auto pathOf = [](const QDBusMessage &reply) -> QString {
        if (!isReply(reply) || reply.arguments().isEmpty())
            return {};
        return reply.arguments().constFirst().value<QDBusObjectPath>().path();
    };
    QString path;
    if (!m_options.sessionId.isEmpty())
        path = pathOf(call(m_options.systemBus, m_options.callTimeoutMs, kLogind, kLogindPath, kLogindManager,
            QStringLiteral("GetSession"), {m_options.sessionId}));
    if (path.isEmpty())
        path = pathOf(call(m_options.systemBus, m_options.callTimeoutMs, kLogind, kLogindPath, kLogindManager,
            QStringLiteral("GetSessionByPID"), {quint32(::getpid())}));
    return path;
}

// Nothing means the read failed and the state is unknown. False also covers an answer without a
// usable hint, which leaves the decision to the screen saver.
std::optional<bool> LinuxSessionLock::lockedHint()
{
    if (m_sessionPath.isEmpty())
        return false;
    const QDBusMessage reply = call(m_options.systemBus, m_options.callTimeoutMs, kLogind, m_sessionPath, kProperties,
        QStringLiteral("Get"), {kLogindSession, QStringLiteral("LockedHint")});
    if (DBusRead::outcomeOf(reply) == DBusRead::Outcome::failed) {
        Log::trace(QStringLiteral("screen lock: ") + DBusRead::failureText(QStringLiteral("logind"), reply));
        return std::nullopt;
    }
    if (!isReply(reply) || reply.arguments().isEmpty())
        return false;
    // Properties.Get wraps its value in a D-Bus variant, so it is unwrapped once before the type
    // is looked at.
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    // The type is checked because toBool() would also turn other types, such as a non-empty
    // string, into true.
    return value.metaType() == QMetaType::fromType<bool>() && value.toBool();
}

std::optional<bool> LinuxSessionLock::screenSaverActive()
{
    const QDBusMessage reply
        = callScreenSaver(m_options.sessionBus, m_options.callTimeoutMs, QStringLiteral("GetActive"));
    if (DBusRead::outcomeOf(reply) == DBusRead::Outcome::failed) {
        Log::trace(QStringLiteral("screen lock: ") + DBusRead::failureText(QStringLiteral("the screen saver"), reply));
        return std::nullopt;
    }
    if (!isReply(reply) || reply.arguments().isEmpty())
        return false;
    return reply.arguments().constFirst().toBool();
}

// One source saying locked is enough, but unlocked needs an answer from both. A hint of false with
// an active screen saver gives true; a failed hint read with an inactive screen saver gives
// nothing, since the hint might have been true.
std::optional<bool> LinuxSessionLock::readLocked()
{
    if (m_sessionPath.isEmpty())
        return false;
    // Lockers that set no hint still tell the screen saver service they are up.
    const std::optional<bool> hint = lockedHint();
    if (hint == true)
        return true;
    const std::optional<bool> active = screenSaverActive();
    if (active == true)
        return true;
    if (!hint || !active)
        return std::nullopt;
    return false;
}

// When the read gives nothing, the last known state stands in. m_locked is not updated here: only
// confirmLockState() does that, so asking never swallows a later event.
bool LinuxSessionLock::isLocked()
{
    return readLocked().value_or(m_locked);
}

bool LinuxSessionLock::isFromOwner(const QDBusConnection &bus, const QString &name, const QDBusMessage &message)
{
    QDBusConnectionInterface *daemon = bus.interface();
    if (!daemon)
        return false;
    const QDBusReply<QString> owner = daemon->serviceOwner(name);
    // A signal carries its sender's unique bus name, such as ":1.42", so the well-known name is
    // resolved to its current owner before comparing. A service without an owner matches no
    // sender.
    return owner.isValid() && !owner.value().isEmpty() && owner.value() == message.service();
}

void LinuxSessionLock::onSessionProperties(const QDBusMessage &message)
{
    // The first argument names the interface whose properties changed. The values that follow are
    // not used, because confirmLockState() reads the state again.
    if (!isFromOwner(m_options.systemBus, kLogind, message) || message.arguments().isEmpty()
        || message.arguments().constFirst().toString() != kLogindSession)
        return;
    confirmLockState();
}

void LinuxSessionLock::onScreenSaverActive(const QDBusMessage &message)
{
    if (!isFromOwner(m_options.sessionBus, kScreenSaver, message))
        return;
    confirmLockState();
}

void LinuxSessionLock::onPrepareForSleep(const QDBusMessage &message)
{
    if (!isFromOwner(m_options.systemBus, kLogind, message) || message.arguments().isEmpty())
        return;
    if (message.arguments().constFirst().toBool())
        return; // going to sleep, not waking
    if (m_handler)
        m_handler(Event::woke);
}

// A signal only says something may have changed; the state is asked afresh.
void LinuxSessionLock::confirmLockState()
{
    // A read that failed says nothing: the state stays as last known until one succeeds.
    const std::optional<bool> read = readLocked();
    // One lock can bring signals from both logind and the screen saver. The first changes m_locked
    // from false to true and is reported; the second reads true again and stops here.
    if (!read || *read == m_locked)
        return;
    const bool locked = *read;
    // Stored before the handler runs, so a handler that calls back into this object meets the new
    // state.
    m_locked = locked;
    // The lock asked for has arrived, so the pending check is cancelled and no further way of
    // locking is tried.
    if (locked && m_locking) {
        m_locking = false;
        m_lockConfirm.cancel();
    }
    if (m_handler)
        m_handler(locked ? Event::locked : Event::unlocked);
}

void LinuxSessionLock::lock()
{
    // A second request during a running attempt is dropped; otherwise it would restart the steps
    // and replace the pending check.
    if (m_locking)
        return;
    m_locking = true;
    tryLock(LockStep::logind);
}

// Tries one way of locking and falls through at once when its call gets no reply. When it does
// reply, the next step waits for the check: if logind answers but the screen is still unlocked
// after kLockConfirmMs, the screen saver is asked, and after it the program.
void LinuxSessionLock::tryLock(LockStep step)
{
    auto next = [this](LockStep after) {
        // The callback sits in a shared scheduler, so it checks that this object still exists
        // before touching it.
        const QPointer<LinuxSessionLock> self(this);
        m_lockConfirm.schedule(kLockConfirmMs, [self, after] {
            if (!self || !self->m_locking)
                return;
            if (self->isLocked()) {
                self->m_locking = false;
                return;
            }
            self->tryLock(after);
        });
    };
    switch (step) {
    case LockStep::logind:
        // A reply means only that logind took the request. It passes the request on to the
        // session's own locker, and there may be none listening, hence the check afterwards.
        if (!m_sessionPath.isEmpty()
            && isReply(call(m_options.systemBus, m_options.callTimeoutMs, kLogind, m_sessionPath, kLogindSession,
                QStringLiteral("Lock")))) {
            next(LockStep::screenSaver);
            return;
        }
        [[fallthrough]];
    case LockStep::screenSaver:
        Log::trace(QStringLiteral("screen lock: asking the screen saver"));
        if (isReply(callScreenSaver(m_options.sessionBus, m_options.callTimeoutMs, QStringLiteral("Lock")))) {
            next(LockStep::program);
            return;
        }
        [[fallthrough]];
    case LockStep::program:
        break;
    }
    Log::trace(QStringLiteral("screen lock: running %1 lock").arg(m_options.lockProgram));
    auto *process = new QProcess(this);
    m_lockProcess = process;
    process->setProgram(m_options.lockProgram);
    process->setArguments({QStringLiteral("lock")});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // This is the last step, so the exit code alone decides: zero ends the attempt, anything else
    // or a crash is logged as a failure.
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        m_lockProcess = nullptr;
        if (status != QProcess::NormalExit || code != 0)
            lockFailed();
        else
            m_locking = false;
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // A program that never started emits no finished(), so it is cleaned up here. After a
        // crash finished() still follows, and handling both would clean up twice.
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        m_lockProcess = nullptr;
        lockFailed();
    });
    process->start();
}

void LinuxSessionLock::lockFailed()
{
    m_locking = false;
    Log::failure(QLatin1String(kNoWayToLock));
}

bool LinuxSessionLock::keyboardHeldByLocker()
{
    const XDisplay display(m_options.display);
    if (!display.get())
        return false;
    // The probe tries to take the keyboard itself. AlreadyGrabbed means another client has it;
    // every other failure counts as not held.
    const int status = XGrabKeyboard(
        display.get(), DefaultRootWindow(display.get()), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (status == GrabSuccess) {
        // Our probe must never keep the keyboard from the user.
        XUngrabKeyboard(display.get(), CurrentTime);
        // Sends the release to the server now instead of leaving it in Xlib's buffer.
        XSync(display.get(), False);
    }
    return status == AlreadyGrabbed;
}

std::optional<double> LinuxSessionLock::idleSeconds()
{
    const XDisplay display(m_options.display);
    if (!display.get())
        return std::nullopt;
    int event = 0, error = 0;
    // The event and error bases are required outputs of the call; only its result matters here.
    if (!XScreenSaverQueryExtension(display.get(), &event, &error))
        return std::nullopt;
    XScreenSaverInfo *info = XScreenSaverAllocInfo();
    if (!info)
        return std::nullopt;
    std::optional<double> seconds;
    // The server counts idle time in milliseconds: 90500 becomes 90.5 seconds. A failed query
    // leaves the result empty, and `info` is freed either way.
    if (XScreenSaverQueryInfo(display.get(), DefaultRootWindow(display.get()), info))
        seconds = double(info->idle) / 1000.0;
    XFree(info);
    return seconds;
}
