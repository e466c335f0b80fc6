/*
 * Reads a file in guarded steps and reports the outcome as read, missing or refused. The path is
 * examined first, then opened without blocking, then examined again through the descriptor, and
 * only then read into a buffer that is bounded by the limit. On top of this, take() decides what
 * happens to a refusal: a misplaced object is renamed out of the way, while one that merely failed
 * to be read stays where it is. The device and inode recorded by the read tie the rename to the
 * object that was refused.
 */
#include "core/StoredFile.h"

#include "core/Log.h"

#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace StoredFile {

namespace {

// Drops the bytes but keeps the device, inode, owner and mode already noted, which take() compares
// before it moves anything.
Contents refused(Contents contents, const QString &problem, bool misplaced, int error = 0)
{
    contents.state = Contents::State::Refused;
    contents.bytes.clear();
    contents.problem = problem;
    contents.misplaced = misplaced;
    contents.error = error;
    return contents;
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

// Uses the largest unit that divides the limit evenly: 2097152 gives "2 MiB", 1572864 gives "1536
// KiB", and 1500 gives "1500 bytes".
QString tooLargeText(qint64 maxBytes)
{
    if (maxBytes >= 1024 * 1024 && maxBytes % (1024 * 1024) == 0)
        return QStringLiteral("it is larger than %1 MiB").arg(maxBytes / (1024 * 1024));
    if (maxBytes >= 1024 && maxBytes % 1024 == 0)
        return QStringLiteral("it is larger than %1 KiB").arg(maxBytes / 1024);
    return QStringLiteral("it is larger than %1 bytes").arg(maxBytes);
}

} // namespace

Contents read(const QString &path, const Rules &rules)
{
    Contents contents;
    const QByteArray native = QFile::encodeName(path);
    struct stat st
    {
    };
    // Looked at before opening: opening a device can have effects of its own.
    const int looked = rules.followLinks ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st);
    if (looked != 0) {
        // Nothing there (also when the folder is not one): no file.
        if (errno == ENOENT || errno == ENOTDIR)
            return contents;
        return refused(contents, errorText(errno), false, errno);
    }
    // Called after the look and again after the open, so that the identity in the result ends up
    // being that of the opened file.
    const auto note = [&contents](const struct stat &looked) {
        contents.device = looked.st_dev;
        contents.inode = looked.st_ino;
        contents.owner = looked.st_uid;
        contents.mode = looked.st_mode;
    };
    note(st);
    if (!S_ISREG(st.st_mode))
        return refused(contents, QStringLiteral("it is not a regular file"), true);
    if (st.st_size > rules.maxBytes && !rules.takeStartOfLarger)
        return refused(contents, tooLargeText(rules.maxBytes), true);

    // O_NONBLOCK keeps open() from waiting if a FIFO has taken the file's place since the look.
    // O_NOFOLLOW does the same duty for links when they are not to be followed.
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (rules.followLinks ? 0 : O_NOFOLLOW);
    const int fd = ::open(native.constData(), flags);
    if (fd < 0) {
        if (errno == ENOENT)
            return contents;
        // With O_NOFOLLOW, ELOOP means that a link now stands at the path, which counts as
        // misplaced; other errors, such as missing permission, do not.
        return refused(contents, errorText(errno), errno == ELOOP, errno);
    }
    // It may have been replaced since the look.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refused(contents, QStringLiteral("it is not a regular file"), true);
    }
    note(st);

    // One byte past the limit tells a file that grew meanwhile.
    const qint64 ceiling = rules.maxBytes + 1;
    QByteArray bytes;
    // The extra byte lets an unchanged file finish without growing the buffer: 100 bytes get a
    // buffer of 101, one read fills 100, and the next returns 0.
    bytes.resize(qsizetype(std::min<qint64>(qint64(st.st_size) + 1, ceiling)));
    qsizetype done = 0;
    int readError = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (bytes.size() >= ceiling)
                break;
            // Reached when the file grew after fstat(). The buffer doubles up to the ceiling, so
            // memory stays bounded however fast the file grows.
            bytes.resize(qsizetype(std::min<qint64>(qint64(bytes.size()) * 2, ceiling)));
        }
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            readError = errno;
        // Zero is the end of the file and a negative count an error; both leave through here so
        // that the descriptor is closed in one place.
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    if (readError != 0)
        return refused(contents, errorText(readError), false, readError);
    bytes.truncate(done);
    if (bytes.size() > rules.maxBytes) {
        if (!rules.takeStartOfLarger)
            return refused(contents, tooLargeText(rules.maxBytes), true);
        bytes.truncate(qsizetype(rules.maxBytes));
        contents.cut = true;
    } else if (rules.takeStartOfLarger && st.st_size > rules.maxBytes) {
        // The size was over the limit at fstat() but reading ended within it, so the file shrank
        // in between; it is still marked as cut.
        contents.cut = true;
    }
    contents.state = Contents::State::Read;
    contents.bytes = std::move(bytes);
    return contents;
}

QString setAsideName(const QString &path)
{
    return path + QStringLiteral(".unreadable-") + QString::number(QDateTime::currentSecsSinceEpoch());
}

std::optional<QString> setAside(const QString &path)
{
    const QString aside = setAsideName(path);
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0)
        return std::nullopt;
    return aside;
}

// A caller sees the same empty result for a missing, unreadable or set-aside file; only the log
// tells the last two apart.
std::optional<QByteArray> take(const QString &path, const Rules &rules)
{
    Contents contents = read(path, rules);
    if (contents.isRead())
        return std::move(contents.bytes);
    if (contents.state == Contents::State::Missing)
        return std::nullopt;
    // A read error says nothing against the file itself, which may be readable next time, so it is
    // not renamed.
    if (!contents.misplaced) {
        Log::failure(QStringLiteral("%1 cannot be read (%2); going on without it").arg(path, contents.problem));
        return std::nullopt;
    }
    // Only what was looked at: a writer may have put a good file in its place meanwhile.
    struct stat st
    {
    };
    const QByteArray native = QFile::encodeName(path);
    const int looked = rules.followLinks ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st);
    // A different device or inode means that another file now has this path, and it is left alone
    // without a log line.
    if (looked != 0 || st.st_dev != contents.device || st.st_ino != contents.inode)
        return std::nullopt;
    if (const std::optional<QString> aside = setAside(path)) {
        Log::failure(QStringLiteral("%1 was unreadable (%2); kept it as %3").arg(path, contents.problem, *aside));
    } else {
        Log::failure(QStringLiteral("%1 is unreadable (%2) and cannot be moved aside: %3")
                         .arg(path, contents.problem, errorText(errno)));
    }
    return std::nullopt;
}

} // namespace StoredFile
