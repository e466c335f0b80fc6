#include "services/update/UpdateArchive.h"

#include <QDir>
#include <QFile>
#include <archive.h>
#include <archive_entry.h>
#include <memory>
#include <unistd.h>

namespace UpdateArchive {

namespace {

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;

constexpr size_t kBlockBytes = 64 * 1024;
constexpr mode_t kPermissionBits = 0777;

// A member name inside the tree: relative, no "..", "./" prefixes dropped; empty when refused.
QString safeName(const char *raw)
{
    if (!raw)
        return {};
    QString name = QString::fromUtf8(raw);
    if (name.startsWith(QLatin1Char('/')) || name.contains(QChar(0)))
        return {};
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList kept;
    for (const QString &part : parts) {
        if (part == QLatin1String(".."))
            return {};
        if (part != QLatin1String("."))
            kept << part;
    }
    return kept.join(QLatin1Char('/'));
}

// A symbolic link's target, read from the link's own folder, must stay in the tree.
bool staysInside(const QString &linkName, const char *target)
{
    if (!target || !*target || target[0] == '/')
        return false;
    const QString from = QFileInfo(linkName).path();
    const QString resolved = QDir::cleanPath(from + QLatin1Char('/') + QString::fromUtf8(target));
    return resolved != QLatin1String("..") && !resolved.startsWith(QLatin1String("../"))
        && !QDir::isAbsolutePath(resolved);
}

bool refuse(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

bool unpack(
    int fd, qint64 size, const QString &destination, const std::function<void(double)> &progress, QString *error)
{
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return refuse(error, QStringLiteral("the download cannot be read again"));
    Reader reader(archive_read_new(), archive_read_free);
    Writer writer(archive_write_disk_new(), archive_write_free);
    if (!reader || !writer)
        return refuse(error, QStringLiteral("the archive library failed"));
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    // Permissions as masked below, no owners, no extended attributes; never through a link.
    archive_write_disk_set_options(writer.get(),
        ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT
            | ARCHIVE_EXTRACT_NO_OVERWRITE);
    if (archive_read_open_fd(reader.get(), fd, kBlockBytes) != ARCHIVE_OK)
        return refuse(error, QStringLiteral("it is not a gzip-compressed tar archive"));

    // Canonical: the writer refuses to pass through any link, the destination's own path included.
    const QString root = QDir(destination).canonicalPath();
    if (root.isEmpty())
        return refuse(error, QStringLiteral("the unpack folder is missing"));
    qint64 total = 0; // as the headers state
    qint64 unpacked = 0; // as the data came
    int entries = 0;
    archive_entry *entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            return refuse(error, QStringLiteral("the archive is damaged"));
        if (++entries > kMaxEntries)
            return refuse(error, QStringLiteral("the archive holds too many entries"));
        const QString name = safeName(archive_entry_pathname(entry));
        if (name.isEmpty())
            return refuse(error, QStringLiteral("an entry's name leaves the folder"));
        const mode_t type = archive_entry_filetype(entry);
        const char *hardlink = archive_entry_hardlink(entry);
        if (hardlink) {
            const QString target = safeName(hardlink);
            if (target.isEmpty())
                return refuse(error, QStringLiteral("a link leaves the folder"));
            archive_entry_set_hardlink(entry, QFile::encodeName(root + QLatin1Char('/') + target).constData());
        } else if (type == AE_IFLNK) {
            if (!staysInside(name, archive_entry_symlink(entry)))
                return refuse(error, QStringLiteral("a link leaves the folder"));
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return refuse(error, QStringLiteral("the archive holds a device, a FIFO or a socket"));
        }
        if (type == AE_IFREG && archive_entry_size_is_set(entry)) {
            total += std::max<qint64>(archive_entry_size(entry), 0);
            if (total > kMaxUnpackedBytes)
                return refuse(error, QStringLiteral("the archive unpacks to more than allowed"));
        }
        archive_entry_set_perm(entry, archive_entry_perm(entry) & kPermissionBits);
        archive_entry_set_pathname(entry, QFile::encodeName(root + QLatin1Char('/') + name).constData());
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return refuse(error, QStringLiteral("an entry could not be written"));
        if (type == AE_IFREG && !hardlink) {
            const void *block = nullptr;
            size_t length = 0;
            la_int64_t offset = 0;
            for (;;) {
                const int read = archive_read_data_block(reader.get(), &block, &length, &offset);
                if (read == ARCHIVE_EOF)
                    break;
                if (read != ARCHIVE_OK)
                    return refuse(error, QStringLiteral("the archive is damaged"));
                unpacked += qint64(length);
                // Sizes the headers did not state are capped as they come.
                if (unpacked > kMaxUnpackedBytes)
                    return refuse(error, QStringLiteral("the archive unpacks to more than allowed"));
                if (archive_write_data_block(writer.get(), block, length, offset) != ARCHIVE_OK)
                    return refuse(error, QStringLiteral("an entry could not be written"));
            }
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return refuse(error, QStringLiteral("an entry could not be written"));
        if (progress && size > 0)
            progress(std::min(1.0, double(archive_filter_bytes(reader.get(), -1)) / double(size)));
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return refuse(error, QStringLiteral("the unpacked files could not be finished"));
    if (progress)
        progress(1.0);
    return true;
}

} // namespace UpdateArchive
