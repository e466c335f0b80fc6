/*
 * Turns a PDF page or a picture into a QImage in a separate child process, so that a crash or an
 * endless decode ends the child and not the caller. Both decode functions end up with a descriptor
 * that run() makes the child's standard input; the child's standard output comes back through a
 * pipe. arguments() and answer() define the two directions of that exchange, and readAnswer()
 * checks the reply before a picture is built from it. The caller's thread blocks until the child
 * has ended, been cancelled or passed its wall time.
 */
#include "platform/IsolatedDecoder.h"

#include "core/Paths.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace IsolatedDecoder {
namespace {

// Four characters without a terminating zero, hence sizeof wherever it is used.
constexpr char kMagic[4] = {'Q', 'B', 'P', '1'};
// The mark (4), the width (4) and the height (4).
constexpr qsizetype kHeaderBytes = 12;
// How often a child that closed its output is looked at until it has ended.
constexpr int kEndPollMs = 5;
// How often a caller's cancellation is looked at while the child works.
constexpr int kCancelPollMs = 100;

// Its arguments and our environment, drawn off screen whatever display we have.
struct Launch
{
    // Owns the text that argv and envp point into, so it must stay unchanged and alive until
    // posix_spawn has returned.
    std::vector<QByteArray> storage;
    std::vector<char *> argv;
    std::vector<char *> envp;
};

// Fills storage completely before taking a pointer. With the path and six arguments, entries 0 to
// 6 go to argv and the rest to envp.
void prepare(Launch &launch, const Request &request)
{
    std::vector<QByteArray> args {QFile::encodeName(childPath())};
    for (const QString &argument : arguments(request))
        args.push_back(argument.toUtf8());
    std::vector<QByteArray> env;
    for (char **each = environ; each && *each; ++each) {
        // The 16 characters include the equals sign, so a longer name such as QT_QPA_PLATFORMTHEME
        // is kept.
        if (std::strncmp(*each, "QT_QPA_PLATFORM=", 16) != 0)
            env.emplace_back(*each);
    }
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
    launch.storage = args;
    launch.storage.insert(launch.storage.end(), env.begin(), env.end());
    for (size_t i = 0; i < launch.storage.size(); ++i)
        (i < args.size() ? launch.argv : launch.envp).push_back(launch.storage[i].data());
    launch.argv.push_back(nullptr);
    launch.envp.push_back(nullptr);
}

// Reads input from its current offset and leaves closing it to the caller. Each path after a
// successful spawn waits for the child, so no zombie is left.
Result run(int input, const Request &request)
{
    Launch launch;
    prepare(launch, request);
    int out[2];
    // Close-on-exec keeps the write end out of children that other threads start meanwhile; one
    // holding it would delay the end of file here.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return {QImage(), Outcome::Unavailable};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Has to follow the dup2 actions, whose sources may be among the descriptors closed here.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // A worker's blocked signals and Qt's handlers are not the child's.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // The mask and the default handlers set above are ignored without these flags.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned
        = ::posix_spawn(&pid, launch.argv[0], &actions, &attributes, launch.argv.data(), launch.envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    // Our own write end is closed by now; while it was open, read() could never report the end.
    if (spawned != 0) {
        ::close(out[0]);
        return {QImage(), Outcome::Unavailable};
    }

    // Read no more than the largest answer the square allows, until the deadline.
    const qint64 largest = kHeaderBytes + qint64(request.fitPx) * request.fitPx * 4;
    QByteArray bytes;
    QElapsedTimer clock;
    clock.start();
    bool stopped = false;
    const auto cancelled = [&] { return request.cancelled && request.cancelled->load(); };
    for (;;) {
        const qint64 leftMs = request.budget.wallMs - clock.elapsed();
        if (leftMs <= 0 || cancelled()) {
            stopped = true;
            break;
        }
        pollfd ready {out[0], POLLIN, 0};
        // Waits in slices: with 250 ms left, 100, 100 and then 50, looking at the cancellation
        // between them.
        const int polled = ::poll(&ready, 1, int(std::min<qint64>(leftMs, kCancelPollMs)));
        if (polled <= 0)
            continue;
        char buffer[1 << 16];
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        // For a 256 pixel square the limit is 12 + 256 * 256 * 4 = 262156 bytes; one more stops
        // the child.
        if (bytes.size() + got > largest) {
            stopped = true;
            break;
        }
        bytes.append(buffer, got);
    }
    ::close(out[0]);
    int status = 0;
    // End of output doesn't mean the child has exited, so the deadline and cancellation still
    // count here.
    while (!stopped) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            break;
        // Reaped by someone else: its pid may already name another process, never killed.
        if (ended < 0 && errno != EINTR)
            return {QImage(), Outcome::Failed};
        if (clock.elapsed() >= request.budget.wallMs || cancelled())
            stopped = true;
        else
            ::usleep(kEndPollMs * 1000);
    }
    if (stopped) {
        ::kill(pid, SIGKILL);
        // Not yet reaped, the pid still names our child, so this wait collects the one just
        // killed.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        return {QImage(), cancelled() ? Outcome::Cancelled : Outcome::OverBudget};
    }
    // Past its processor time (SIGXCPU, then SIGKILL) or out of memory (an abort or a fault
    // when an allocation fails): stopped by its budget.
    if (WIFSIGNALED(status))
        return {QImage(), Outcome::OverBudget};
    // 127 is the status a spawned child exits with when its program could not be executed.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {QImage(), WIFEXITED(status) && WEXITSTATUS(status) == 127 ? Outcome::Unavailable : Outcome::Failed};
    QImage image = readAnswer(bytes, request.fitPx);
    return {image, image.isNull() ? Outcome::Failed : Outcome::Decoded};
}

} // namespace

Result decodeFile(const QString &path, const Request &request)
{
    // Without O_NONBLOCK, opening a FIFO would hang until a writer came.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info
    {
    };
    Result result;
    // Asks the open descriptor, not the path, so the file checked is the one the child reads.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= request.maxBytes)
        result = run(fd, request);
    ::close(fd);
    return result;
}

Result decodeBytes(const QByteArray &bytes, const Request &request)
{
    if (bytes.size() > request.maxBytes)
        return {};
    // A file in memory: the child reads it as it would a file, and no pipe can stall either side.
    const int fd = ::memfd_create("quillbeam-preview", MFD_CLOEXEC);
    if (fd < 0)
        return {QImage(), Outcome::Unavailable};
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += put;
    }
    Result result {QImage(), Outcome::Unavailable};
    // The child shares this descriptor's offset, which the writes left at the end; without
    // rewinding it would read nothing.
    if (done == bytes.size() && ::lseek(fd, 0, SEEK_SET) == 0)
        result = run(fd, request);
    ::close(fd);
    return result;
}

// The child gets these by position, so order and count must match what it expects.
QStringList arguments(const Request &request)
{
    return {request.kind == Kind::pdfPage ? QStringLiteral("pdf") : QStringLiteral("picture"),
        QString::number(request.fitPx), QString::number(request.maxBytes), QString::number(request.maxScaledPixels),
        QString::number(request.budget.cpuSeconds), QString::number(request.budget.memoryBytes)};
}

// Writes the header, then rows without padding. Pixels stay in the machine's byte order, as both
// processes run on one machine.
QByteArray answer(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QByteArray bytes(kMagic, sizeof kMagic);
    char size[8];
    qToLittleEndian<quint32>(quint32(image.width()), size);
    qToLittleEndian<quint32>(quint32(image.height()), size + 4);
    bytes.append(size, sizeof size);
    for (int y = 0; y < image.height(); ++y)
        bytes.append(reinterpret_cast<const char *>(image.constScanLine(y)), qsizetype(image.width()) * 4);
    return bytes;
}

QImage readAnswer(const QByteArray &bytes, int fitPx)
{
    if (bytes.size() < kHeaderBytes || !bytes.startsWith(QByteArrayView(kMagic, sizeof kMagic)))
        return {};
    const quint32 width = qFromLittleEndian<quint32>(bytes.constData() + 4);
    const quint32 height = qFromLittleEndian<quint32>(bytes.constData() + 8);
    // The sides are bounded before they are multiplied, and the size must match exactly: 200 by
    // 100 needs 12 + 80000 bytes.
    if (width < 1 || height < 1 || width > quint32(fitPx) || height > quint32(fitPx)
        || bytes.size() != kHeaderBytes + qint64(width) * height * 4)
        return {};
    QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), bytes.constData() + kHeaderBytes + qsizetype(y) * width * 4, size_t(width) * 4);
    return image;
}

QString childPath()
{
    return Paths::helperProgramsDir() + QStringLiteral("/quillbeam-preview");
}

} // namespace IsolatedDecoder
