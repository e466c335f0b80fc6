#include "app/RelaunchGuard.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <iterator>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace RelaunchGuard {

namespace {

constexpr auto kAnswerVariable = "QUILLBEAM_RELAUNCH_FD";
constexpr auto kFailedVariable = "QUILLBEAM_RELAUNCH_FAILED";
constexpr auto kFailedVersionVariable = "QUILLBEAM_RELAUNCH_FAILED_VERSION";
constexpr auto kWatcherVariable = "QUILLBEAM_RELAUNCH_WATCHER";
constexpr auto kEndedEarly = "it ended before it had started";
constexpr auto kSaidNothing = "it did not show its notch in time";

int s_answer = -1;
pid_t s_watcher = 0;

constexpr const char *kVariables[] = {kAnswerVariable, kFailedVariable, kFailedVersionVariable, kWatcherVariable};

// This process's environment without the handshake's variables, plus `extra`.
std::vector<QByteArray> environmentWith(std::initializer_list<QByteArray> extra)
{
    std::vector<QByteArray> entries;
    for (char **entry = environ; entry && *entry; ++entry) {
        const QByteArray text(*entry);
        const bool handshake = std::any_of(std::begin(kVariables), std::end(kVariables),
            [&text](const char *name) { return text.startsWith(QByteArray(name) + '='); });
        if (!handshake)
            entries.push_back(text);
    }
    for (const QByteArray &entry : extra)
        entries.push_back(entry);
    return entries;
}

std::vector<char *> pointers(std::vector<QByteArray> &entries)
{
    std::vector<char *> list;
    for (QByteArray &entry : entries)
        list.push_back(entry.data());
    list.push_back(nullptr);
    return list;
}

// Waits up to `ms` for `fd` to become readable (a pipe's word or end, a pidfd's exit).
bool readable(int fd, int ms)
{
    pollfd wait {fd, POLLIN, 0};
    int ready = 0;
    do
        ready = ::poll(&wait, 1, ms);
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// In the watcher: ends the new version that said nothing in time, asked first, then killed.
// Through its pidfd, so no process that took over its number is ever signalled; without pidfds
// (kernels before 5.3) by its number while the pipe shows it is still there.
void endSilentProgram(int pidfd, pid_t pid, int answer)
{
    for (const int signal : {SIGTERM, SIGKILL}) {
        if (pidfd >= 0) {
            if (::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) != 0 || readable(pidfd, kEndGraceMs))
                return;
        } else {
            if (readable(answer, 0) || ::kill(pid, signal) != 0 || readable(answer, kEndGraceMs))
                return;
        }
    }
}

} // namespace

std::optional<NewVersionFailure> adoptEnvironment()
{
    if (const char *answer = std::getenv(kAnswerVariable)) {
        char *end = nullptr;
        const long fd = std::strtol(answer, &end, 10);
        // Only a descriptor that is open and a pipe's writing end is taken.
        if (end && *end == '\0' && fd > 2 && fd < 65536 && ::fcntl(int(fd), F_GETFD) >= 0
            && (::fcntl(int(fd), F_GETFL) & O_ACCMODE) == O_WRONLY) {
            ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
            s_answer = int(fd);
        }
        ::unsetenv(kAnswerVariable);
    }
    if (const char *watcher = std::getenv(kWatcherVariable)) {
        char *end = nullptr;
        const long pid = std::strtol(watcher, &end, 10);
        if (s_answer >= 0 && end && *end == '\0' && pid > 1)
            s_watcher = pid_t(pid);
        ::unsetenv(kWatcherVariable);
    }
    std::optional<NewVersionFailure> failed;
    if (const char *why = std::getenv(kFailedVariable))
        failed = NewVersionFailure {QString::fromUtf8(why), QString::fromUtf8(std::getenv(kFailedVersionVariable))};
    ::unsetenv(kFailedVariable);
    ::unsetenv(kFailedVersionVariable);
    return failed;
}

QString execWatched(const QString &program, const QString &fallback, const std::vector<char *> &arguments, int watchMs)
{
    const QByteArray programFile = QFile::encodeName(program);
    const QByteArray fallbackFile = QFile::encodeName(fallback);
    int pipe[2] = {-1, -1};
    // The watcher's number comes back through this one, for the new version to tell an end its
    // watcher asked for.
    int watcherPipe[2] = {-1, -1};
    bool watched = !fallback.isEmpty() && ::pipe2(pipe, O_CLOEXEC) == 0;
    if (watched && ::pipe2(watcherPipe, O_CLOEXEC) != 0) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        watched = false;
    }
    std::vector<char *> fallbackArguments = arguments;
    if (!fallbackArguments.empty())
        fallbackArguments.front() = const_cast<char *>(fallbackFile.constData());
    // Everything the watcher needs is made before the fork: after it, only plain system calls.
    std::vector<QByteArray> endedEnvironment
        = environmentWith({QByteArray(kFailedVariable) + '=' + QByteArray(kEndedEarly)});
    std::vector<char *> endedEnvironmentList = pointers(endedEnvironment);
    std::vector<QByteArray> silentEnvironment
        = environmentWith({QByteArray(kFailedVariable) + '=' + QByteArray(kSaidNothing)});
    std::vector<char *> silentEnvironmentList = pointers(silentEnvironment);
    // This process becomes the new version: the watcher holds it by a pidfd (close-on-exec, so
    // the new version never holds its own).
    const pid_t self = ::getpid();
    const int pidfd = watched ? int(::syscall(SYS_pidfd_open, self, 0)) : -1;
    std::vector<QByteArray> programEnvironment;
    std::vector<char *> programEnvironmentList;

    bool watching = false;
    pid_t watcher = 0;
    if (watched) {
        // Forked twice, so that the watcher belongs to no one here: the new version never has
        // to reap it.
        const pid_t middle = ::fork();
        if (middle == 0) {
            const pid_t forked = ::fork();
            if (forked != 0) {
                if (forked > 0) {
                    [[maybe_unused]] const ssize_t told = ::write(watcherPipe[1], &forked, sizeof forked);
                }
                ::_exit(0);
            }
            ::close(watcherPipe[0]);
            ::close(watcherPipe[1]);
            ::close(pipe[1]);
            char answer = 0;
            const bool answered = readable(pipe[0], watchMs);
            // A word: the new version runs. The pipe's end without a word: it is gone. No word
            // in time: it hangs, or runs without a notch the user can see; it is ended.
            if (answered && ::read(pipe[0], &answer, 1) == 1)
                ::_exit(0);
            if (!answered)
                endSilentProgram(pidfd, self, pipe[0]);
            ::close(pipe[0]);
            ::execve(fallbackFile.constData(), fallbackArguments.data(),
                answered ? endedEnvironmentList.data() : silentEnvironmentList.data());
            ::_exit(127);
        }
        ::close(pipe[0]);
        if (pidfd >= 0)
            ::close(pidfd);
        ::close(watcherPipe[1]);
        // Without a watcher's number there is no watcher: nothing would hear the new version.
        watching = middle > 0 && ::waitpid(middle, nullptr, 0) == middle
            && ::read(watcherPipe[0], &watcher, sizeof watcher) == ssize_t(sizeof watcher) && watcher > 0;
        ::close(watcherPipe[0]);
        // The new version keeps the writing end across the exec; nothing else holds it.
        if (watching) {
            programEnvironment = environmentWith({QByteArray(kAnswerVariable) + '=' + QByteArray::number(pipe[1]),
                QByteArray(kWatcherVariable) + '=' + QByteArray::number(qint64(watcher))});
            programEnvironmentList = pointers(programEnvironment);
            ::fcntl(pipe[1], F_SETFD, 0);
        } else {
            ::close(pipe[1]);
        }
    }
    ::execve(programFile.constData(), arguments.data(), watching ? programEnvironmentList.data() : environ);
    const QString why = QString::fromLocal8Bit(std::strerror(errno));
    if (watching) {
        // Not started at all: the caller goes back itself, so the watcher is told to stand down.
        s_answer = pipe[1];
        confirmStarted();
    }
    return why;
}

QString execInstead(
    const QString &program, const QString &failedVersion, const QString &why, const std::vector<char *> &arguments)
{
    std::vector<QByteArray> environment = environmentWith({QByteArray(kFailedVariable) + '=' + why.toUtf8(),
        QByteArray(kFailedVersionVariable) + '=' + failedVersion.toUtf8()});
    std::vector<char *> environmentList = pointers(environment);
    ::execve(QFile::encodeName(program).constData(), arguments.data(), environmentList.data());
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool isWatched()
{
    return s_answer >= 0;
}

bool isWatcher(pid_t pid)
{
    return s_watcher > 0 && pid == s_watcher;
}

void confirmStarted()
{
    if (s_answer < 0)
        return;
    const char answer = '1';
    while (::write(s_answer, &answer, 1) < 0 && errno == EINTR) { }
    ::close(s_answer);
    s_answer = -1;
}

} // namespace RelaunchGuard
