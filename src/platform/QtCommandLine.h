// Qt's own command-line options and the display they name, read before the Qt application
// exists: Qt aborts the whole process when the display it is given cannot be opened, so every
// program of ours asks first and says what is missing in one line instead.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

struct xcb_connection_t;

namespace QtCommandLine {

// Whether `argument` is one of the options Qt takes out of the arguments (one or two leading
// dashes) and takes the next argument as its value; nothing when it is none of Qt's.
std::optional<bool> optionTakesValue(const QString &argument);
// The arguments as the program will see them once Qt has taken its options (and their
// values) out; element 0, the program, stays.
QStringList withoutQtOptions(const QStringList &arguments);

// The X display Qt would open, opened once before Qt to tell why it cannot be. The connection
// is held until `release()`, once Qt holds its own: an X server whose last client leaves resets,
// and Qt connecting during that reset fails (a bare server, with no window manager or other
// client yet, reset under each start's probe).
class XDisplayProbe
{
public:
    explicit XDisplayProbe(const QStringList &arguments);
    ~XDisplayProbe() { release(); }
    XDisplayProbe(const XDisplayProbe &) = delete;
    XDisplayProbe &operator=(const XDisplayProbe &) = delete;

    // Why it cannot be opened ("DISPLAY is not set", "the X display :9 cannot be opened");
    // empty when it opened, or when the platform named by -platform or QT_QPA_PLATFORM is not
    // X11 (offscreen, say: Qt's own concern then).
    QString whyNot() const { return m_why; }
    void release();

private:
    QString m_why;
    xcb_connection_t *m_connection = nullptr;
};

// While it lives, the Qt application made next starts on the offscreen platform, whatever
// QT_QPA_PLATFORM or a -platform option in `argv` named: for the modes that only draw or
// report. `release()`, right after the application is made, gives children the environment
// as it was.
class OffscreenStart
{
public:
    OffscreenStart(int argc, char **argv);
    ~OffscreenStart() { release(); }
    OffscreenStart(const OffscreenStart &) = delete;
    OffscreenStart &operator=(const OffscreenStart &) = delete;
    void release();

private:
    std::optional<QByteArray> m_previous;
    bool m_released = false;
};

} // namespace QtCommandLine
