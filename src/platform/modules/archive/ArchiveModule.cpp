// The archive module: an update's tar.gz unpacked through libarchive into an empty folder,
// refusing the whole archive when any entry could reach outside it (see UpdateArchive.h).
#include "platform/ArchiveBackend.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

constexpr qint64 kMaxUnpackedBytes = ArchiveBackend::kMaxUnpackedBytes;
constexpr int kMaxEntries = ArchiveBackend::kMaxEntries;

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;

constexpr size_t kBlockBytes = 64 * 1024;
constexpr mode_t kPermissionBits = 0777;

// A member name inside the tree, "./" prefixes dropped; empty for the tree's root ("." or "./"),
// none when refused (absolute, "..", a NUL).
std::optional<QString> safeName(const char *raw)
{
    if (!raw)
        return std::nullopt;
    const QString name = QString::fromUtf8(raw);
    if (name.startsWith(QLatin1Char('/')) || name.contains(QChar(0)))
        return std::nullopt;
    QStringList kept;
    for (const QString &part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return std::nullopt;
        if (part != QLatin1String("."))
            kept << part;
    }
    return kept.join(QLatin1Char('/'));
}

QStringList partsOf(const QString &path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// The tree as it is on disk so far, by relative name, so that a link is judged by where it
// resolves (through the links before it) rather than by its text.
class Tree
{
public:
    enum class Kind { folder, file, link };

    // Where `target`, read from the folder `at`, ends up; none when it leaves the tree (or
    // loops). Names not in the tree yet count as folders: the kernel would refuse to pass them.
    std::optional<QStringList> resolve(QStringList at, const QString &target) const
    {
        if (target.startsWith(QLatin1Char('/')))
            return std::nullopt;
        QStringList pending = partsOf(target);
        int expansions = 0;
        while (!pending.isEmpty()) {
            const QString part = pending.takeFirst();
            if (part == QLatin1String("."))
                continue;
            if (part == QLatin1String("..")) {
                if (at.isEmpty())
                    return std::nullopt;
                at.removeLast();
                continue;
            }
            at << part;
            const auto node = m_nodes.constFind(at.join(QLatin1Char('/')));
            if (node == m_nodes.cend() || node->kind != Kind::link)
                continue;
            if (++expansions > kMaxLinkExpansions || node->target.startsWith(QLatin1Char('/')))
                return std::nullopt;
            at.removeLast();
            pending = partsOf(node->target) + pending;
        }
        return at;
    }

    // A link named `name` pointing at `target` stays inside.
    bool linkStaysInside(const QString &name, const QString &target) const
    {
        if (target.isEmpty())
            return false;
        QStringList folder = partsOf(name);
        folder.removeLast();
        return resolve(folder, target).has_value();
    }

    // Records an entry; the reason when the writer could not put it there safely: it would
    // pass through a link or a file, or land on a name already taken (a folder may repeat).
    std::optional<QString> add(const QString &name, Kind kind, const QString &target = {})
    {
        const QStringList parts = partsOf(name);
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QString parent = parts.mid(0, i).join(QLatin1Char('/'));
            const auto node = m_nodes.constFind(parent);
            if (node == m_nodes.cend())
                m_nodes.insert(parent, {Kind::folder, {}});
            else if (node->kind != Kind::folder)
                return QStringLiteral("an entry lies under a link or a file");
        }
        const auto existing = m_nodes.constFind(name);
        if (existing != m_nodes.cend()) {
            if (existing->kind == Kind::folder && kind == Kind::folder)
                return std::nullopt;
            return QStringLiteral("an entry appears twice");
        }
        m_nodes.insert(name, {kind, target});
        return std::nullopt;
    }

    bool isFile(const QString &name) const
    {
        const auto node = m_nodes.constFind(name);
        return node != m_nodes.cend() && node->kind == Kind::file;
    }

    // Every link, judged against the whole tree: a later link may change where an earlier one
    // resolves.
    bool everyLinkStaysInside() const
    {
        for (auto it = m_nodes.cbegin(); it != m_nodes.cend(); ++it) {
            if (it->kind == Kind::link && !linkStaysInside(it.key(), it->target))
                return false;
        }
        return true;
    }

private:
    // As the kernel's own limit on links followed in one lookup.
    static constexpr int kMaxLinkExpansions = 40;

    struct Node
    {
        Kind kind;
        QString target;
    };
    QHash<QString, Node> m_nodes;
};

bool refuse(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

// A write the disk had no room for is told apart: the user can do something about it.
bool refuseWrite(QString *error, archive *writer)
{
    const int code = archive_errno(writer);
    return refuse(error,
        code == ENOSPC || code == EDQUOT ? QString::fromLatin1(ArchiveBackend::kDiskFull)
                                         : QStringLiteral("an entry could not be written"));
}

std::optional<qint64> statedBytesOf(int fd)
{
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return std::nullopt;
    Reader reader(archive_read_new(), archive_read_free);
    if (!reader)
        return std::nullopt;
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_fd(reader.get(), fd, kBlockBytes) != ARCHIVE_OK)
        return std::nullopt;
    qint64 total = 0;
    archive_entry *entry = nullptr;
    for (int entries = 0; entries <= kMaxEntries && total <= kMaxUnpackedBytes; ++entries) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            return total;
        if (status != ARCHIVE_OK)
            return std::nullopt;
        if (archive_entry_filetype(entry) == AE_IFREG && archive_entry_size_is_set(entry))
            total += std::max<qint64>(archive_entry_size(entry), 0);
    }
    return total;
}

// Judges one entry against the tree unpacked so far, pointing a hard link into `root`: its
// name inside the folder, empty for the archive's root itself ("." as tar writes it); nothing,
// with the reason, for an entry that leaves the folder or is no file, folder or link.
std::optional<QString> placed(archive_entry *entry, const QString &root, Tree &tree, QString *error)
{
    const std::optional<QString> name = safeName(archive_entry_pathname(entry));
    if (!name) {
        refuse(error, QStringLiteral("an entry's name leaves the folder"));
        return std::nullopt;
    }
    const mode_t type = archive_entry_filetype(entry);
    const char *hardlink = archive_entry_hardlink(entry);
    if (name->isEmpty()) {
        if (type != AE_IFDIR || hardlink) {
            refuse(error, QStringLiteral("the archive's root is not a folder"));
            return std::nullopt;
        }
        return name;
    }
    std::optional<QString> misplaced;
    if (hardlink) {
        const std::optional<QString> target = safeName(hardlink);
        if (!target || !tree.isFile(*target)) {
            misplaced = QStringLiteral("a link leaves the folder");
        } else {
            archive_entry_set_hardlink(entry, QFile::encodeName(root + QLatin1Char('/') + *target).constData());
            misplaced = tree.add(*name, Tree::Kind::file);
        }
    } else if (type == AE_IFLNK) {
        const QString target = QString::fromUtf8(archive_entry_symlink(entry));
        misplaced = tree.linkStaysInside(*name, target) ? tree.add(*name, Tree::Kind::link, target)
                                                        : QStringLiteral("a link leaves the folder");
    } else if (type == AE_IFREG || type == AE_IFDIR) {
        misplaced = tree.add(*name, type == AE_IFDIR ? Tree::Kind::folder : Tree::Kind::file);
    } else {
        misplaced = QStringLiteral("the archive holds a device, a FIFO or a socket");
    }
    if (misplaced) {
        refuse(error, *misplaced);
        return std::nullopt;
    }
    return name;
}

// One file's data, every byte counted into `unpacked` against the cap.
bool copyData(archive *reader, archive *writer, qint64 &unpacked, QString *error)
{
    const void *block = nullptr;
    size_t length = 0;
    la_int64_t offset = 0;
    for (;;) {
        const int read = archive_read_data_block(reader, &block, &length, &offset);
        if (read == ARCHIVE_EOF)
            return true;
        if (read != ARCHIVE_OK)
            return refuse(error, QStringLiteral("the archive is damaged"));
        unpacked += qint64(length);
        // Sizes the headers did not state are capped as they come.
        if (unpacked > kMaxUnpackedBytes)
            return refuse(error, QStringLiteral("the archive unpacks to more than allowed"));
        if (archive_write_data_block(writer, block, length, offset) != ARCHIVE_OK)
            return refuseWrite(error, writer);
    }
}

bool unpackInto(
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
    Tree tree;
    archive_entry *entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            return refuse(error, QStringLiteral("the archive is damaged"));
        if (++entries > kMaxEntries)
            return refuse(error, QStringLiteral("the archive holds too many entries"));
        const std::optional<QString> name = placed(entry, root, tree, error);
        if (!name)
            return false;
        // "." or "./", as tar writes the folder it was given: the unpack folder itself.
        if (name->isEmpty())
            continue;
        const mode_t type = archive_entry_filetype(entry);
        const char *hardlink = archive_entry_hardlink(entry);
        if (type == AE_IFREG && archive_entry_size_is_set(entry)) {
            total += std::max<qint64>(archive_entry_size(entry), 0);
            if (total > kMaxUnpackedBytes)
                return refuse(error, QStringLiteral("the archive unpacks to more than allowed"));
        }
        archive_entry_set_perm(entry, archive_entry_perm(entry) & kPermissionBits);
        archive_entry_set_pathname(entry, QFile::encodeName(root + QLatin1Char('/') + *name).constData());
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return refuseWrite(error, writer.get());
        if (type == AE_IFREG && !hardlink && !copyData(reader.get(), writer.get(), unpacked, error))
            return false;
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return refuseWrite(error, writer.get());
        if (progress && size > 0)
            progress(std::min(1.0, double(archive_filter_bytes(reader.get(), -1)) / double(size)));
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return archive_errno(writer.get()) == ENOSPC
            ? refuseWrite(error, writer.get())
            : refuse(error, QStringLiteral("the unpacked files could not be finished"));
    if (!tree.everyLinkStaysInside())
        return refuse(error, QStringLiteral("a link leaves the folder"));
    if (progress)
        progress(1.0);
    return true;
}

class Backend final : public ArchiveBackend
{
public:
    bool unpack(int fd, qint64 size, const QString &destination, const std::function<void(double fraction)> &progress,
        QString *error) override
    {
        return unpackInto(fd, size, destination, progress, error);
    }
    std::optional<qint64> statedBytes(int fd) override { return statedBytesOf(fd); }
};

} // namespace

extern "C" Q_DECL_EXPORT void *quillbeamModule()
{
    static Backend backend;
    return &backend;
}
