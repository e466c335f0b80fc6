// A private X server for one test: Xvfb on a display number it picks itself
// (-displayfd), optionally with openbox, torn down with the session.
#pragma once

#include <QImage>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>
#include <sys/types.h>

class XvfbSession
{
    Q_DISABLE_COPY_MOVE(XvfbSession)

public:
    // Whether the server resets (forgets atoms, properties, grabs) when its last client
    // leaves, as a bare X server does; test servers do not unless asked.
    enum class Resets { never, whenEmpty };
    // `extraArguments` go to Xvfb after the usual ones (for instance "-auth" and a file).
    explicit XvfbSession(QSize size = { 1440, 900 }, const QStringList &extraArguments = {},
        Resets resets = Resets::never);
    ~XvfbSession();

    bool isRunning() const { return m_xvfb > 0 && !m_display.isEmpty(); }
    QString display() const { return m_display; } // ":N"
    // The process environment with DISPLAY pointing here and Qt on xcb.
    QProcessEnvironment environment() const;

    // Stops the server as a hung one is: connections are taken and never answered. resume()
    // lets it go on; it is torn down either way.
    void pause();
    void resume();

    // Starts openbox and waits until it manages the screen.
    bool startWindowManager();
    // Runs a command on this display to completion; its exit code, or -1.
    int run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr, int timeoutMs = 10000) const;
    // The whole of one X screen (the first unless told), null when it cannot be read.
    QImage grab(int screen = 0) const;
    // Writes a PNG of the whole of one X screen (the first unless told).
    bool screenshot(const QString &pngPath, int screen = 0) const;

private:
    pid_t m_xvfb = -1;
    pid_t m_windowManager = -1;
    QString m_display;
};
