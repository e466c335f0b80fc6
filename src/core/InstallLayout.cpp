/*
 * Recognises a managed install from the executable's folder. placeOf() judges the path, managed()
 * adds the check of the `current` link, and launchDir() builds on managed(), falling back to the
 * plain folder.
 */
#include "core/InstallLayout.h"

#include "core/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace InstallLayout {

namespace {

// Returns the empty result itself, so a check can store its reason and leave in one statement.
std::optional<Managed> refuse(QString *whyNot, const QString &reason)
{
    if (whyNot)
        *whyNot = reason;
    return std::nullopt;
}

} // namespace

std::optional<Managed> placeOf(const QString &executableDir, QString *whyNot)
{
    const QDir bin(QDir::cleanPath(executableDir));
    QDir versionDir = bin;
    QDir versions = bin;
    QDir root;
    // Each step climbs one folder, and cdUp() fails where the parent does not exist.
    // "/opt/app/versions/1.2/bin" gives version "1.2" and root "/opt/app".
    if (bin.dirName() != QLatin1String("bin") || !versionDir.cdUp() || !(versions = versionDir).cdUp()
        || versions.dirName() != QLatin1String("versions") || !(root = versions).cdUp())
        return refuse(whyNot, QStringLiteral("it is not running from a managed install (<root>/versions/<version>/bin)"));
    return Managed {root.path(), versionDir.dirName()};
}

std::optional<Managed> managed(const QString &executableDir, QString *whyNot)
{
    const std::optional<Managed> place = placeOf(executableDir, whyNot);
    if (!place)
        return std::nullopt;
    const QFileInfo current(QDir(place->root).filePath(QStringLiteral("current")));
    const QFileInfo running(QDir::cleanPath(executableDir + QStringLiteral("/..")));
    if (!current.isSymLink())
        return refuse(whyNot, QStringLiteral("%1 is not a link to the running version").arg(current.filePath()));
    // Canonical paths are compared, so a relative and an absolute link count alike.
    if (current.canonicalFilePath() != running.canonicalFilePath())
        return refuse(whyNot, QStringLiteral("%1 does not link to the running version").arg(current.filePath()));
    return place;
}

QString launchDir()
{
    const QString own = Paths::executableDir();
    if (const std::optional<Managed> install = managed(own))
        return install->root + QStringLiteral("/current/bin");
    return own;
}

} // namespace InstallLayout
