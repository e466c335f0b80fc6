/*
 * Turns names from outside into plain file names and gives files a free name in a folder without
 * replacing what is there. plain reduces a suggested name; claim and moveIn then try its numbered
 * forms in turn and let the kernel decide in one step whether each is free, so no separate
 * existence check can go stale. The last two functions deal with names as raw bytes, for entries
 * whose name is not UTF-8.
 */
#include "services/FileNames.h"

#include <QFile>
#include <QStringDecoder>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileNames {
namespace {

// The longest prefix of `text` whose UTF-8 form fits in `bytes`, never splitting a pair.
QString fitBytes(const QString &text, int bytes)
{
    QString out;
    int used = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is measured and taken as one piece of four bytes, so with three bytes
        // left it is dropped whole.
        const qsizetype width = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString piece = text.mid(i, width);
        const int size = int(piece.toUtf8().size());
        if (used + size > bytes)
            break;
        out += piece;
        used += size;
        i += width - 1;
    }
    return out;
}

} // namespace

QString extension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 only marks a hidden name, so ".profile" has no extension.
    if (dot <= 0)
        return {};
    return name.mid(dot + 1);
}

QString stem(const QString &name)
{
    const QString ext = extension(name);
    // An empty extension has two causes: "README" has no dot and stays whole, while "a." loses its
    // final dot and gives "a".
    return ext.isEmpty() && !name.endsWith(QLatin1Char('.')) ? name : name.left(name.size() - ext.size() - 1);
}

QString numbered(const QString &name, int n)
{
    if (n <= 1)
        return name;
    const QString ext = extension(name);
    const QString number = QStringLiteral(" %1").arg(n);
    if (ext.isEmpty() && !name.endsWith(QLatin1Char('.')))
        return name + number;
    // A name ending in a dot comes here with an empty extension and keeps its dot: "a." becomes "a
    // 2.".
    return stem(name) + number + QLatin1Char('.') + ext;
}

QString plain(const QString &suggested)
{
    QString name = suggested.section(QLatin1Char('/'), -1);
    QString cleaned;
    for (const QChar c : name) {
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            cleaned += c;
    }
    // Runs after control characters are gone, so spaces hidden behind them are trimmed too.
    // Removing the leading dots then turns ".." into an empty name, which callers must expect.
    cleaned = cleaned.trimmed();
    while (cleaned.startsWith(QLatin1Char('.')))
        cleaned.remove(0, 1);
    if (cleaned.toUtf8().size() > kMaxNameBytes) {
        const QString ext = extension(cleaned);
        // The dot counts as well: "png" takes 4 bytes and leaves 196 for the stem. From 100 bytes
        // on, the ending is not treated as an extension and the name is cut as a whole.
        const int extBytes = ext.isEmpty() ? 0 : int(ext.toUtf8().size()) + 1;
        if (!ext.isEmpty() && extBytes < kMaxNameBytes / 2)
            cleaned = fitBytes(stem(cleaned), kMaxNameBytes - extBytes) + QLatin1Char('.') + ext;
        else
            cleaned = fitBytes(cleaned, kMaxNameBytes);
    }
    return cleaned;
}

QString claim(const QString &folder, const QString &name, bool asFolder, int *fd, QString *error)
{
    if (fd)
        *fd = -1;
    // Room for " 99999" within the byte limit of a name.
    for (int n = 1; n < 100000; ++n) {
        const QString path = folder + QLatin1Char('/') + numbered(name, n);
        const QByteArray native = QFile::encodeName(path);
        if (asFolder) {
            if (::mkdir(native.constData(), 0700) == 0)
                return path;
        } else {
            const int opened = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (opened >= 0) {
                if (fd)
                    *fd = opened;
                else
                    ::close(opened);
                return path;
            }
        }
        // Only a taken name is worth another number; any other error, such as a missing folder,
        // would repeat for each one.
        if (errno != EEXIST) {
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(errno));
            return {};
        }
    }
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(EEXIST));
    return {};
}

QString moveIn(const QString &from, const QString &folder, const QString &name, QString *error)
{
    return moveIn(QFile::encodeName(from), folder, name, error);
}

QString moveIn(const QByteArray &source, const QString &folder, const QString &name, QString *error)
{
    for (int n = 1; n < 100000; ++n) {
        const QString path = folder + QLatin1Char('/') + numbered(name, n);
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, QFile::encodeName(path).constData(), RENAME_NOREPLACE)
            == 0)
            return path;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            break;
        // A file system without RENAME_NOREPLACE: claim the name, then replace the empty claim.
        struct stat info
        {
        };
        // rename() can replace an empty folder only with a folder and a file only with something
        // that is not one, so the claim must be of the source's kind. lstat makes a link to a
        // folder count as a file.
        const bool asFolder = ::lstat(source.constData(), &info) == 0 && S_ISDIR(info.st_mode);
        const QString claimed = claim(folder, name, asFolder, nullptr, error);
        // claim has already filled in *error.
        if (claimed.isEmpty())
            return {};
        if (::rename(source.constData(), QFile::encodeName(claimed).constData()) == 0)
            return claimed;
        // Removing the unused claim may overwrite errno, so the rename's own error is kept for the
        // message below.
        const int failure = errno;
        asFolder ? ::rmdir(QFile::encodeName(claimed).constData()) : ::unlink(QFile::encodeName(claimed).constData());
        errno = failure;
        break;
    }
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

QByteArray localPath(const QUrl &url)
{
    // The fully encoded path is plain ASCII, so toLatin1() loses nothing, and "%FF" decodes to the
    // single byte 0xFF. A URL that is not a local file gives an empty array.
    return url.isLocalFile() ? QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()) : QByteArray();
}

bool isUtf8(const QByteArray &name)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding happens on conversion to QString, so this must come before hasError() is asked.
    const QString text = decoder.decode(name);
    return !decoder.hasError();
}

} // namespace FileNames
