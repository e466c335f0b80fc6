#include "platform/QtCommandLine.h"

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
    // "xcb", "xcb:options" or a list of platforms to try in turn ("xcb;offscreen"): only the
    // first is opened before Qt gives up.
    const QString platform = qtValue(arguments, "platform").value_or(qEnvironmentVariable("QT_QPA_PLATFORM"));
    const QString first = platform.section(QLatin1Char(';'), 0, 0).section(QLatin1Char(':'), 0, 0);
    if (!first.isEmpty() && first != QLatin1String("xcb"))
        return;
    const QByteArray display = qtValue(arguments, "display").value_or(QString()).toLocal8Bit();
    const QByteArray name = display.isEmpty() ? qgetenv("DISPLAY") : display;
    if (name.isEmpty()) {
        m_why = QStringLiteral("DISPLAY is not set");
        return;
    }
    xcb_connection_t *connection = xcb_connect(name.constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        m_why = QStringLiteral("the X display %1 cannot be opened").arg(QString::fromLocal8Bit(name));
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

OffscreenStart::OffscreenStart(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        m_previous = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A -platform option wins over the environment.
    static char offscreen[] = "offscreen";
    for (int i = 1; i + 1 < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        const std::optional<bool> takesValue = optionTakesValue(argument);
        if (!takesValue || !*takesValue)
            continue;
        if (argument.endsWith(QLatin1String("-platform")))
            argv[i + 1] = offscreen;
        ++i;
    }
}

void OffscreenStart::release()
{
    if (m_released)
        return;
    m_released = true;
    if (m_previous)
        qputenv("QT_QPA_PLATFORM", *m_previous);
    else
        qunsetenv("QT_QPA_PLATFORM");
}

} // namespace QtCommandLine
