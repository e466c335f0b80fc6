#include "core/InstalledVersion.h"

#include "core/Paths.h"

#include <QFile>

namespace InstalledVersion {

QString read()
{
    return readFile(Paths::resourcesDir() + QStringLiteral("/VERSION"));
}

QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // One short line; a larger file is not a version file.
    return QString::fromUtf8(file.readLine(256)).trimmed();
}

} // namespace InstalledVersion
