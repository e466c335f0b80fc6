#include "core/InstallLayout.h"

#include "core/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace InstallLayout {

std::optional<Managed> managed(const QString &executableDir, QString *whyNot)
{
    const auto refuse = [whyNot](const QString &reason) -> std::optional<Managed> {
        if (whyNot)
            *whyNot = reason;
        return std::nullopt;
    };
    const QDir bin(QDir::cleanPath(executableDir));
    QDir versionDir = bin;
    QDir versions = bin;
    if (bin.dirName() != QLatin1String("bin") || !versionDir.cdUp() || !(versions = versionDir).cdUp()
        || versions.dirName() != QLatin1String("versions"))
        return refuse(QStringLiteral("it is not running from a managed install (<root>/versions/<version>/bin)"));
    QDir root = versions;
    if (!root.cdUp())
        return refuse(QStringLiteral("it is not running from a managed install (<root>/versions/<version>/bin)"));
    const QFileInfo current(root.filePath(QStringLiteral("current")));
    if (!current.isSymLink())
        return refuse(QStringLiteral("%1 is not a link to the running version").arg(current.filePath()));
    if (current.canonicalFilePath() != QFileInfo(versionDir.path()).canonicalFilePath())
        return refuse(QStringLiteral("%1 does not link to the running version").arg(current.filePath()));
    return Managed {root.path(), versionDir.dirName()};
}

QString launchDir()
{
    const QString own = Paths::executableDir();
    if (const std::optional<Managed> install = managed(own))
        return install->root + QStringLiteral("/current/bin");
    return own;
}

} // namespace InstallLayout
