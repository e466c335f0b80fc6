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

// The X display Qt would open (-display, else DISPLAY), opened once before Qt to tell why it
// cannot be. The connection is held until `release()`, once Qt holds its own: an X server whose
// last client leaves resets, and Qt connecting during that reset fails (a bare server, with no
// window manager or other client yet, reset under each start's probe).
class XDisplayProbe
{
public:
    // How long a display may take to answer the connection before it counts as not answering.
    static constexpr int kAnswerTimeoutMs = 5000;

    explicit XDisplayProbe(const QStringList &arguments);
    ~XDisplayProbe() { release(); }
    XDisplayProbe(const XDisplayProbe &) = delete;
    XDisplayProbe &operator=(const XDisplayProbe &) = delete;

    // Why it cannot be opened ("DISPLAY is not set", "the X display :9 cannot be opened", "the
    // X display :9 does not answer", "the X display :9.3 has no screen 3"); empty when it opened.
    QString whyNot() const { return m_why; }
    // The server took the connection and did not answer within kAnswerTimeoutMs.
    bool isSilent() const { return m_silent; }
    void release();
    // The open connection, now the caller's to disconnect; null when it did not open.
    xcb_connection_t *take()
    {
        xcb_connection_t *connection = m_connection;
        m_connection = nullptr;
        return connection;
    }

private:
    QString m_why;
    bool m_silent = false;
    xcb_connection_t *m_connection = nullptr;
};

// The platform Qt starts on, chosen before the Qt application exists. The programs work on X11
// alone, so whatever QT_QPA_PLATFORM or -platform ask for ("wayland", "wayland;xcb", "XCB"),
// Qt starts on the X display when it opens; off screen when that is asked for first, or when the
// X display cannot be opened and the run only draws or reports; otherwise not at all, and
// `whyNot()` says why in words. Qt itself would abort the whole process instead.
class PlatformStart
{
public:
    enum class WithoutDisplay { refuse, offscreen };

    PlatformStart(int argc, char **argv, WithoutDisplay withoutDisplay);
    ~PlatformStart() { release(); }
    PlatformStart(const PlatformStart &) = delete;
    PlatformStart &operator=(const PlatformStart &) = delete;

    // Empty when Qt can start.
    QString whyNot() const { return m_why; }
    // Why Qt starts off screen although an X display is named ("the X display :9 does not
    // answer"); empty when it starts where it was asked to. A display that does not answer is
    // then forgotten by the whole process (DISPLAY is unset for good): every later connection
    // to it, D-Bus's automatic start of a session bus among them, would wait for it for good.
    QString offScreenBecause() const { return m_offScreenBecause; }
    // The platform Qt is given ("xcb", "offscreen", …).
    QString platform() const { return m_platform; }
    // Right after the Qt application is made: the probe's connection goes, as Qt holds its own,
    // and children get the environment as it was.
    void release();

private:
    QString m_why;
    QString m_offScreenBecause;
    QString m_platform;
    std::optional<XDisplayProbe> m_probe;
    std::optional<QByteArray> m_previous;
    QByteArray m_argument;
    bool m_set = false;
};

} // namespace QtCommandLine
