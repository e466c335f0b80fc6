/*
 * Keeps the list in one text file and nothing in memory: read() parses it afresh, while add() and
 * remove() read it, change the list and write the whole file back. A file that cannot be read
 * counts as an empty list. Emptying the list deletes the file.
 */
#include "services/update/RefusedVersions.h"

#include "core/Paths.h"
#include "core/PrivateFile.h"
#include "core/StoredFile.h"
#include "services/update/ReleaseVersion.h"

#include <QFile>
#include <QFileInfo>

namespace RefusedVersions {

namespace {

// Plenty for a file that gains a line only when an update fails to start.
constexpr qint64 kMaxFileBytes = 64 * 1024;

} // namespace

QString path()
{
    return QFileInfo(Paths::logsDir()).path() + QLatin1Char('/') + QLatin1String(kFileName);
}

QStringList read()
{
    const std::optional<QByteArray> text = StoredFile::take(path(), {kMaxFileBytes});
    if (!text)
        return {};
    QStringList versions;
    for (const QByteArray &line : text->split('\n')) {
        const QString version = QString::fromUtf8(line).trimmed();
        // Names that could not be a version folder and repeats are dropped, and the next write
        // leaves them out of the file too.
        if (ReleaseVersion::isSafeName(version) && !versions.contains(version))
            versions << version;
    }
    return versions;
}

namespace {

bool write(const QStringList &versions, QString *error)
{
    if (versions.isEmpty()) {
        // A file that was not there counts as removed; only one still present after the attempt is
        // a failure.
        if (QFile::remove(path()) || !QFileInfo::exists(path()))
            return true;
        if (error)
            *error = QStringLiteral("cannot remove %1").arg(path());
        return false;
    }
    if (!Paths::ensurePrivateDir(QFileInfo(path()).path())) {
        if (error)
            *error = QStringLiteral("cannot make %1").arg(QFileInfo(path()).path());
        return false;
    }
    return PrivateFile::place(
        path(), versions.join(QLatin1Char('\n')).toUtf8() + '\n', PrivateFile::Replace::Always, error);
}

} // namespace

bool add(const QString &version, QString *error)
{
    QStringList versions = read();
    if (versions.contains(version))
        return true;
    versions << version;
    return write(versions, error);
}

bool remove(const QString &version, QString *error)
{
    QStringList versions = read();
    // Nothing taken off means nothing to write, so the file stays untouched.
    if (!versions.removeAll(version))
        return true;
    return write(versions, error);
}

} // namespace RefusedVersions
