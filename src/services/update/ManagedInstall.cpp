/*
 * Makes the updater's changes on disk: temporary folders, whole version trees, and the link that
 * says which version runs. An update fills a held work folder, adopt() renames it under versions/,
 * and switchTo() then points the link at it. Which version is current is read from the link each
 * time, and adopt() and discard() consult it before they touch a folder. A version's record is
 * removed before its folder and written after it, so a step cut short leaves a folder without a
 * record.
 */
#include "services/update/ManagedInstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr auto kVersions = "versions";
constexpr auto kCurrent = "current";
// Beside versions/<v>: versions/.<v>.unpacked-from. Never a folder, so no version is named so.
constexpr auto kRecordSuffix = ".unpacked-from";
// An Ed25519 signature in hex, which the updater stores here, takes 128 bytes, well below this.
constexpr qint64 kMaxRecordBytes = 1024;

// Returns false so that a caller can return it or chain it with ||. The reason comes from errno,
// so it must run before another call can change that.
bool fail(QString *error, const QString &what)
{
    if (error)
        *error = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

} // namespace

ManagedInstall::ManagedInstall(QString root)
    : m_root(std::move(root))
{
}

QString ManagedInstall::versionDir(const QString &version) const
{
    return m_root + QLatin1Char('/') + QLatin1String(kVersions) + QLatin1Char('/') + version;
}

QString ManagedInstall::currentVersion() const
{
    // The link is stored relative, but Qt gives its target as an absolute path. With root /opt/q
    // and a link to versions/2.1 this is /opt/q/versions/2.1: the parent matches and the last part
    // is the version.
    const QString target = QFile::symLinkTarget(m_root + QLatin1Char('/') + QLatin1String(kCurrent));
    const QFileInfo info(target);
    if (target.isEmpty()
        || QDir::cleanPath(info.path()) != QDir::cleanPath(m_root + QLatin1Char('/') + QLatin1String(kVersions)))
        return {};
    return info.fileName();
}

QString ManagedInstall::makeWorkFolder(const QString &prefix, int *lock, QString *error) const
{
    // mkdtemp fills in the six X in place, so this must be a writable buffer; afterwards it holds
    // the real name.
    QByteArray pattern = QFile::encodeName(m_root + QStringLiteral("/.") + prefix + QStringLiteral("-XXXXXX"));
    // mkdtemp makes it 0700 under a name no one else holds.
    if (!::mkdtemp(pattern.data())) {
        fail(error, QStringLiteral("cannot make a work folder in %1").arg(m_root));
        return {};
    }
    *lock = ::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    // LOCK_NB makes this fail rather than wait if another run's clean-up took the new folder in
    // between.
    if (*lock < 0 || ::flock(*lock, LOCK_EX | LOCK_NB) != 0) {
        // Reported before close and rmdir, which could overwrite errno.
        fail(error, QStringLiteral("cannot hold the work folder %1").arg(QFile::decodeName(pattern)));
        if (*lock >= 0)
            ::close(*lock);
        *lock = -1;
        ::rmdir(pattern.constData());
        return {};
    }
    return QFile::decodeName(pattern);
}

int ManagedInstall::removeAbandonedWorkFolders() const
{
    // These are the prefixes given to makeWorkFolder() by the updater and by switchTo(). A new
    // prefix has to be added here too, or its leftovers stay on disk.
    static const QRegularExpression workFolder(QStringLiteral("^\\.(download|unpack|link)-[A-Za-z0-9]{6}$"));
    int removed = 0;
    const QDir root(m_root);
    for (const QString &name : root.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (!workFolder.match(name).hasMatch())
            continue;
        const QString path = root.filePath(name);
        // flock tells separately opened descriptors apart, so a folder this same process holds is
        // passed over as well.
        const int held = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (held < 0)
            continue;
        // Held by a running update elsewhere: not abandoned.
        if (::flock(held, LOCK_EX | LOCK_NB) == 0 && QDir(path).removeRecursively())
            ++removed;
        ::close(held);
    }
    return removed;
}

bool ManagedInstall::adopt(
    const QString &unpacked, const QString &version, const QByteArray &archive, QString *error) const
{
    const QString target = versionDir(version);
    // Replacing the current version would delete the tree the link points to, so it is refused
    // before anything changes.
    if (version == currentVersion()) {
        if (error)
            *error = QStringLiteral("version %1 is the one running").arg(version);
        return false;
    }
    // The record goes first: a folder without one is never taken for ready.
    QFile::remove(recordOf(version));
    // exists() follows links, so a dangling one is noticed only by the second test.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        if (!QDir(target).removeRecursively() && !QFile::remove(target))
            return fail(error, QStringLiteral("cannot replace %1").arg(target));
    }
    if (::rename(QFile::encodeName(unpacked).constData(), QFile::encodeName(target).constData()) != 0)
        return fail(error, QStringLiteral("cannot move the new version into place"));
    QFile record(recordOf(version));
    if (!record.open(QIODevice::WriteOnly | QIODevice::NewOnly) || record.write(archive) != archive.size()
        || !record.flush()) {
        // A partly written record is removed. The moved folder stays, but unpackedFrom() gives
        // nothing for it, so the updater downloads the archive again.
        record.remove();
        return fail(error, QStringLiteral("cannot record which archive version %1 came from").arg(version));
    }
    return true;
}

QByteArray ManagedInstall::unpackedFrom(const QString &version) const
{
    QFile record(recordOf(version));
    if (QFileInfo(record.fileName()).isSymLink() || !record.open(QIODevice::ReadOnly)
        || record.size() > kMaxRecordBytes)
        return {};
    return record.read(kMaxRecordBytes);
}

void ManagedInstall::discard(const QString &version) const
{
    // An empty version would make versionDir() name versions/ itself, and all versions would be
    // deleted.
    if (version.isEmpty() || version == currentVersion())
        return;
    QFile::remove(recordOf(version));
    const QString folder = versionDir(version);
    if (QFileInfo(folder).isSymLink())
        QFile::remove(folder);
    else
        QDir(folder).removeRecursively();
}

QString ManagedInstall::recordOf(const QString &version) const
{
    return m_root + QLatin1Char('/') + QLatin1String(kVersions) + QStringLiteral("/.") + version
        + QLatin1String(kRecordSuffix);
}

bool ManagedInstall::switchTo(const QString &version, QString *error) const
{
    const QString link = m_root + QLatin1Char('/') + QLatin1String(kCurrent);
    // A unique temporary name beside `current`, then one rename over it.
    int lock = -1;
    const QString folder = makeWorkFolder(QStringLiteral("link"), &lock, error);
    if (folder.isEmpty())
        return false;
    const QByteArray fresh = QFile::encodeName(folder + QStringLiteral("/current"));
    // Relative to the root, so the link resolves only after the rename: inside the work folder
    // versions/2.1 leads nowhere.
    const QByteArray target = QFile::encodeName(QLatin1String(kVersions) + QLatin1Char('/') + version);
    bool done = ::symlink(target.constData(), fresh.constData()) == 0
        || fail(error, QStringLiteral("cannot make the new link"));
    done = done
        && (::rename(fresh.constData(), QFile::encodeName(link).constData()) == 0
            || fail(error, QStringLiteral("cannot switch %1").arg(link)));
    QDir(folder).removeRecursively();
    ::close(lock);
    return done;
}

// Does not look at `current`: the caller must list the running version itself, as
// switchAndRelaunch() does.
void ManagedInstall::removeVersionsExcept(const QStringList &keep) const
{
    QDir versions(m_root + QLatin1Char('/') + QLatin1String(kVersions));
    const QStringList names = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (keep.contains(name))
            continue;
        QFile::remove(recordOf(name));
        const QString path = versions.filePath(name);
        if (QFileInfo(path).isSymLink())
            QFile::remove(path);
        else
            QDir(path).removeRecursively();
    }
}
