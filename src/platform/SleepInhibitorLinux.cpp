// Keep-awake through the desktop's screen saver service, else logind.
#include "platform/SleepInhibitorLinux.h"

#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr auto kApplicationName = "Quillbeam";
constexpr auto kScreenSaverService = "org.freedesktop.ScreenSaver";
constexpr auto kScreenSaverInterface = "org.freedesktop.ScreenSaver";
// The standard path, then the one older KDE versions use.
constexpr const char *kScreenSaverPaths[] = {"/org/freedesktop/ScreenSaver", "/ScreenSaver"};
constexpr auto kLogindService = "org.freedesktop.login1";
constexpr auto kLogindPath = "/org/freedesktop/login1";
constexpr auto kLogindManager = "org.freedesktop.login1.Manager";
constexpr int kCallTimeoutMs = 5000;

// Blocks for at most kCallTimeoutMs. A bus that is not connected yields an error message too, so
// callers test the reply type and need no separate check.
QDBusMessage call(const QDBusConnection &bus, const QString &service, const QString &path, const QString &interface,
    const char *method, const QVariantList &arguments)
{
    if (!bus.isConnected())
        return QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"), QString());
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, QString::fromLatin1(method));
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, kCallTimeoutMs);
}

} // namespace

std::unique_ptr<SleepInhibitor> SleepInhibitor::createSystem()
{
    return std::make_unique<DBusSleepInhibitor>(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
}

DBusSleepInhibitor::DBusSleepInhibitor(QDBusConnection sessionBus, QDBusConnection systemBus)
    : m_sessionBus(std::move(sessionBus))
    , m_systemBus(std::move(systemBus))
{
}

DBusSleepInhibitor::~DBusSleepInhibitor()
{
    // The screen saver's holds end with our bus connection; logind's with the descriptor.
    for (const auto &[cookie, hold] : m_holds) {
        // A descriptor of -1 marks a hold of the screen saver, which has nothing to close here.
        if (hold.logindFd >= 0)
            ::close(hold.logindFd);
    }
}

// Tries the paths in order and keeps the one that answered, because the matching UnInhibit has to
// go to the same object. A timeout is not a missing object, so a silent service ends the loop
// instead of costing a wait for each path.
std::optional<DBusSleepInhibitor::Hold> DBusSleepInhibitor::inhibitScreenSaver(const QString &reason)
{
    for (const char *path : kScreenSaverPaths) {
        const QDBusMessage reply
            = call(m_sessionBus, QString::fromLatin1(kScreenSaverService), QString::fromLatin1(path),
                QString::fromLatin1(kScreenSaverInterface), "Inhibit", {QString::fromLatin1(kApplicationName), reason});
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            Hold hold;
            hold.screenSaverPath = QString::fromLatin1(path);
            // This is the service's own number, kept for UnInhibit; callers of inhibit() get a
            // different one.
            hold.screenSaverCookie = reply.arguments().constFirst().toUInt();
            return hold;
        }
        // Only a missing object is worth another path; anything else is the service's answer.
        if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownObject")
            && reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
            break;
    }
    return std::nullopt;
}

std::optional<DBusSleepInhibitor::Hold> DBusSleepInhibitor::inhibitLogind(const QString &reason)
{
    // The arguments are what to hold off, who asks, why, and the mode; "block" prevents the idle
    // action for as long as the descriptor is open, where "delay" would merely postpone it.
    const QDBusMessage reply = call(m_systemBus, QString::fromLatin1(kLogindService), QString::fromLatin1(kLogindPath),
        QString::fromLatin1(kLogindManager), "Inhibit",
        {QStringLiteral("idle"), QString::fromLatin1(kApplicationName), reason, QStringLiteral("block")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // A reply that carries something other than a descriptor converts to an invalid one and counts
    // as a refusal.
    const auto descriptor = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
    if (!descriptor.isValid())
        return std::nullopt;
    // The reply's descriptor closes with it; the inhibitor lasts as long as our copy.
    const int fd = ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    // When no copy can be made, the reply's descriptor closes on return and logind drops the
    // inhibitor, so nothing is left held.
    if (fd < 0)
        return std::nullopt;
    Hold hold;
    hold.logindFd = fd;
    return hold;
}

std::optional<SleepInhibitor::Cookie> DBusSleepInhibitor::inhibit(const QString &reason)
{
    // logind is asked just when the screen saver gave no hold, so one request never takes both.
    // Each may block, so a call can last through more than one timeout.
    auto hold = inhibitScreenSaver(reason);
    if (!hold)
        hold = inhibitLogind(reason);
    if (!hold)
        return std::nullopt;
    // Cookies are counted here because the two services identify holds differently. If the screen
    // saver answers 7 and a later hold is descriptor 12, the callers get 1 and 2.
    const Cookie cookie = m_nextCookie++;
    m_holds.emplace(cookie, std::move(*hold));
    return cookie;
}

void DBusSleepInhibitor::release(Cookie cookie)
{
    // An unknown cookie, or one already released, ends here without a bus call.
    const auto it = m_holds.find(cookie);
    if (it == m_holds.end())
        return;
    // The hold leaves the map before it is ended, so neither a second release nor the destructor
    // can close the same descriptor again, by then perhaps reused for another file.
    const Hold hold = std::move(it->second);
    m_holds.erase(it);
    if (hold.logindFd >= 0) {
        ::close(hold.logindFd);
        return;
    }
    // Not checked: a screen saver that went away has dropped the hold already.
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(kScreenSaverService),
        hold.screenSaverPath, QString::fromLatin1(kScreenSaverInterface), QStringLiteral("UnInhibit"));
    // Sends the number the service gave, not the cookie passed in.
    message.setArguments({hold.screenSaverCookie});
    // Waits for the answer, so the caller can be blocked for up to kCallTimeoutMs.
    m_sessionBus.call(message, QDBus::Block, kCallTimeoutMs);
}
