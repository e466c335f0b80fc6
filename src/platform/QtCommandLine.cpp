#include "platform/QtCommandLine.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <xcb/xcb.h>

namespace QtCommandLine {
namespace {

// Qt's own options; those of the first list take the next argument as their value.
constexpr const char *kOptionsWithValue[]
    = {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon", "qwindowtitle",
        "session", "display", "name", "title", "visual", "style", "stylesheet"};
constexpr const char *kFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};

// The value of Qt's option `name` (-name or --name), the first one given; nothing without it.
std::optional<QString> qtValue(const QStringList &arguments, const char *name)
{
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        const std::optional<bool> takesValue = optionTakesValue(argument);
        if (!takesValue || !*takesValue)
            continue;
        if (argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1) == QLatin1String(name))
            return arguments.at(i + 1);
        ++i;
    }
    return std::nullopt;
}

} // namespace

std::optional<bool> optionTakesValue(const QString &argument)
{
    if (!argument.startsWith(QLatin1Char('-')))
        return std::nullopt;
    const QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    for (const char *option : kOptionsWithValue) {
        if (name == QLatin1String(option))
            return true;
    }
    for (const char *option : kFlags) {
        if (name == QLatin1String(option))
            return false;
    }
    return std::nullopt;
}

QStringList withoutQtOptions(const QStringList &arguments)
{
    QStringList kept = arguments.mid(0, 1);
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const std::optional<bool> takesValue = optionTakesValue(arguments.at(i));
        if (!takesValue)
            kept << arguments.at(i);
        else if (*takesValue)
            ++i;
    }
    return kept;
}

XDisplayProbe::XDisplayProbe(const QStringList &arguments)
{
    const QByteArray display = qtValue(arguments, "display").value_or(QString()).toLocal8Bit();
    const QByteArray name = display.isEmpty() ? qgetenv("DISPLAY") : display;
    const QString shown = QString::fromLocal8Bit(name);
    if (name.isEmpty()) {
        m_why = QStringLiteral("DISPLAY is not set");
        return;
    }
    // A server that accepts the connection and never answers (stopped, or hung) would hold the
    // start for good: the connection is made on a thread of its own, and given up after a while.
    struct Attempt
    {
        std::mutex lock;
        std::condition_variable answered;
        xcb_connection_t *connection = nullptr;
        bool done = false;
        bool abandoned = false;
    };
    auto attempt = std::make_shared<Attempt>();
    std::thread([attempt, name] {
        // Asked for the screen, as Qt asks: only then is a screen the server lacks refused.
        int screen = 0;
        xcb_connection_t *connection = xcb_connect(name.constData(), &screen);
        const std::lock_guard<std::mutex> hold(attempt->lock);
        if (attempt->abandoned) {
            xcb_disconnect(connection);
            return;
        }
        attempt->connection = connection;
        attempt->done = true;
        attempt->answered.notify_all();
    }).detach();
    std::unique_lock<std::mutex> hold(attempt->lock);
    if (!attempt->answered.wait_for(
            hold, std::chrono::milliseconds(kAnswerTimeoutMs), [&attempt] { return attempt->done; })) {
        attempt->abandoned = true;
        m_silent = true;
        m_why = QStringLiteral("the X display %1 does not answer").arg(shown);
        return;
    }
    xcb_connection_t *connection = attempt->connection;
    // ":0.3" names the fourth screen of the server; one it lacks is no display Qt can start on.
    if (const int error = xcb_connection_has_error(connection); error == XCB_CONN_CLOSED_INVALID_SCREEN) {
        xcb_disconnect(connection);
        m_why = QStringLiteral("the X display %1 has no screen %2")
                    .arg(shown, shown.mid(shown.lastIndexOf(QLatin1Char('.')) + 1));
        return;
    } else if (error) {
        xcb_disconnect(connection);
        m_why = QStringLiteral("the X display %1 cannot be opened").arg(shown);
        return;
    }
    m_connection = connection;
}

void XDisplayProbe::release()
{
    if (m_connection)
        xcb_disconnect(m_connection);
    m_connection = nullptr;
}

PlatformStart::PlatformStart(int argc, char **argv, WithoutDisplay withoutDisplay)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // One platform, "name:options", or a list to try in turn ("wayland;xcb"); Qt reads names
    // in any case.
    const QString asked = qtValue(arguments, "platform").value_or(qEnvironmentVariable("QT_QPA_PLATFORM"));
    QStringList entries;
    for (const QString &entry : asked.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        entries << (colon < 0 ? name : name + entry.mid(colon));
    }
    const auto named = [](const QString &entry) { return entry.section(QLatin1Char(':'), 0, 0); };
    // The platforms that need no display at all.
    const auto drawsOffScreen = [&named](const QString &entry) {
        return named(entry) == QLatin1String("offscreen") || named(entry) == QLatin1String("minimal");
    };
    if (!entries.isEmpty() && drawsOffScreen(entries.first())) {
        m_platform = entries.first();
        // Qt opens no display off screen, but our own X connection would, and so would D-Bus
        // to start a session bus where there is none: a display that takes the connection and
        // never answers is forgotten here too, or the run would wait for it for good.
        m_probe.emplace(arguments);
        if (m_probe->isSilent())
            qunsetenv("DISPLAY");
    } else {
        m_probe.emplace(arguments);
        if (m_probe->whyNot().isEmpty()) {
            // Options given for X stay with it.
            const auto x = std::find_if(entries.cbegin(), entries.cend(),
                [&named](const QString &entry) { return named(entry) == QLatin1String("xcb"); });
            m_platform = x != entries.cend() ? *x : QStringLiteral("xcb");
        } else if (const auto fallback = std::find_if(entries.cbegin(), entries.cend(), drawsOffScreen);
                   fallback != entries.cend()) {
            m_platform = *fallback;
        } else if (withoutDisplay == WithoutDisplay::offscreen) {
            m_platform = QStringLiteral("offscreen");
        } else {
            m_why = m_probe->whyNot();
            return;
        }
        if (m_probe->isSilent() && !m_platform.isEmpty()) {
            m_offScreenBecause = m_probe->whyNot();
            qunsetenv("DISPLAY");
        }
    }
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        m_previous = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", m_platform.toLocal8Bit());
    m_set = true;
    // A -platform option wins over the environment: it names the chosen platform too.
    m_argument = m_platform.toLocal8Bit();
    for (int i = 1; i + 1 < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        const std::optional<bool> takesValue = optionTakesValue(argument);
        if (!takesValue || !*takesValue)
            continue;
        if (argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1) == QLatin1String("platform"))
            argv[i + 1] = m_argument.data();
        ++i;
    }
}

void PlatformStart::release()
{
    if (m_probe)
        m_probe->release();
    if (!m_set)
        return;
    m_set = false;
    if (m_previous)
        qputenv("QT_QPA_PLATFORM", *m_previous);
    else
        qunsetenv("QT_QPA_PLATFORM");
}

} // namespace QtCommandLine
