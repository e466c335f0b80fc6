/*
 * Starts Xvfb as a child process, learns its display number through a pipe and points other
 * programs at that display. A failed start raises no exception: the display name stays empty,
 * isRunning() is then false, and grab() and startWindowManager() give up at once. environment()
 * supplies DISPLAY for what run() starts, and startWindowManager() polls through run() to learn
 * when openbox has taken over. The session owns both child pids, where -1 means no process, and
 * its destructor ends them.
 */
#include "support/XvfbSession.h"

#include "support/Wait.h"
#include "support/XScreenClient.h"

#include <QProcess>
#include <csignal>
#include <cstring>
#include <vector>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

void stop(pid_t &pid)
{
    // This guard matters beyond saving work: kill() reads 0 and negative pids as process groups,
    // and -1 as every process the user may signal.
    if (pid <= 0)
        return;
    // A paused server takes SIGTERM only once it runs again.
    ::kill(pid, SIGCONT);
    ::kill(pid, SIGTERM);
    // Waiting reaps the child, so no zombie is left; the -1 set afterwards turns a second stop()
    // into a no-op.
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
}

} // namespace

XvfbSession::XvfbSession(QSize size, const QStringList &extraArguments, Resets resets)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 3 in the child is the number that -displayfd names below.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const QByteArray screen = QByteArray::number(size.width()) + "x" + QByteArray::number(size.height()) + "x24";
    std::vector<const char *> argv = { "Xvfb", "-displayfd", "3", "-screen", "0", screen.constData(), "-nolisten",
        "tcp", "+extension", "XTEST" };
    if (resets == Resets::never)
        argv.push_back("-noreset");
    // argv holds bare pointers, so these byte arrays must outlive the spawn; the list is filled
    // before any pointer is taken.
    QList<QByteArray> extra;
    for (const QString &argument : extraArguments)
        extra << argument.toLocal8Bit();
    for (const QByteArray &argument : extra)
        argv.push_back(argument.constData());
    argv.push_back(nullptr);
    const int spawned = ::posix_spawnp(&m_xvfb, "Xvfb", &actions, nullptr, const_cast<char **>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        m_xvfb = -1;
        ::close(fds[0]);
        return;
    }
    // Xvfb writes the display number once it accepts connections.
    QByteArray number;
    pollfd pfd { fds[0], POLLIN, 0 };
    // The number may come in pieces, so reading goes on until a newline, end of file or ten
    // seconds without data.
    while (::poll(&pfd, 1, 10000) > 0) {
        char buffer[16];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        number.append(buffer, n);
        if (number.contains('\n'))
            break;
    }
    ::close(fds[0]);
    if (number.trimmed().isEmpty()) {
        stop(m_xvfb);
        return;
    }
    // "99\n" becomes ":99".
    m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
}

void XvfbSession::pause()
{
    if (m_xvfb > 0)
        ::kill(m_xvfb, SIGSTOP);
}

void XvfbSession::resume()
{
    if (m_xvfb > 0)
        ::kill(m_xvfb, SIGCONT);
}

XvfbSession::~XvfbSession()
{
    // The window manager goes first, while its server still exists.
    stop(m_windowManager);
    stop(m_xvfb);
}

QProcessEnvironment XvfbSession::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

bool XvfbSession::startWindowManager()
{
    if (!isRunning())
        return false;
    const QByteArray display = "DISPLAY=" + m_display.toLatin1();
    std::vector<char *> env;
    // The inherited DISPLAY is left out so that the new entry is the only one. WAYLAND_DISPLAY
    // stays, as the comparison begins at the start of each entry.
    for (char **e = environ; *e; ++e) {
        if (strncmp(*e, "DISPLAY=", 8) != 0)
            env.push_back(*e);
    }
    env.push_back(const_cast<char *>(display.constData()));
    env.push_back(nullptr);
    const char *argv[] = { "openbox", "--sm-disable", nullptr };
    if (::posix_spawnp(&m_windowManager, "openbox", nullptr, nullptr, const_cast<char **>(argv), env.data()) != 0) {
        m_windowManager = -1;
        return false;
    }
    // A successful spawn only means that the process began, so the root window is asked until it
    // names a managing window.
    return waitUntil([this] {
        QByteArray out;
        return run(QStringLiteral("xprop"), { QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK") }, &out) == 0
            && out.contains("window id");
    });
}

int XvfbSession::run(const QString &program, const QStringList &arguments, QByteArray *output, int timeoutMs) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(program, arguments);
    // This is also false when the program could not be started, so that too gives -1.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QImage XvfbSession::grab(int screen) const
{
    if (!isRunning())
        return {};
    // Read in this process over a connection of its own, opened and closed as an outside
    // screenshot program would: a server that resets when empty still does so after it.
    return XScreenClient(m_display, screen).image();
}

bool XvfbSession::screenshot(const QString &pngPath, int screen) const
{
    const QImage image = grab(screen);
    return !image.isNull() && image.save(pngPath, "PNG");
}
