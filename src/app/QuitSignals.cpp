/*
 * Carries a quit signal out of its handler into the event loop: the handler writes the sender's
 * process number to one end of a socket pair, and a notifier on the other end reads it, remembers
 * it and quits the application.
 */
#include "app/QuitSignals.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace QuitSignals {
namespace {

int s_pipe[2] = {-1, -1};
std::optional<pid_t> s_sender;

// Only async-signal-safe work here: who sent it, in one write to the event loop.
void onSignal(int, siginfo_t *info, void *)
{
    const pid_t sender = info ? info->si_pid : 0;
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[0], &sender, sizeof sender);
}

} // namespace

void install()
{
    // Made before the handlers are installed, so they have somewhere to write; on failure the
    // signals keep their previous handling.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_pipe) != 0) {
        Log::failure(QStringLiteral("cannot watch for quit signals; they end the program at once"));
        return;
    }
    auto *notifier = new QSocketNotifier(s_pipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        pid_t sender = 0;
        // Only a complete number counts, and the first sender is kept when more signals follow.
        if (::read(s_pipe[1], &sender, sizeof sender) == ssize_t(sizeof sender) && !s_sender)
            s_sender = sender;
        QCoreApplication::quit();
    });
    struct sigaction action
    {
    };
    action.sa_sigaction = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

std::optional<pid_t> sender()
{
    return s_sender;
}

} // namespace QuitSignals
