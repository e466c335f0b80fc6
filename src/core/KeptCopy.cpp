/*
 * Stores bytes under a dated name that no other file has yet, and shortens paths for display. keep
 * prepares the folder, then tries numbered names until one can be placed; its error pointer must
 * be valid, as a failure writes the reason there.
 */
#include "core/KeptCopy.h"

#include "core/Log.h"
#include "core/Paths.h"
#include "core/PrivateFile.h"
#include "core/WallClock.h"

#include <QDir>
#include <QFileInfo>

namespace KeptCopy {

QString folder()
{
    return Paths::applicationSupport() + QStringLiteral("/Kept");
}

std::optional<QString> keep(const QString &what, const QString &extension, const QByteArray &bytes, QString *error)
{
    QString why;
    if (!Paths::ensureOwnDir(folder(), &why)) {
        *error = why;
        return std::nullopt;
    }
    const QString stamp = WallClock::current().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    for (int attempt = 1; attempt < 100; ++attempt) {
        // The first try has no number; later ones run from "(2)" to "(99)".
        const QString name = attempt == 1 ? QStringLiteral("%1 %2.%3").arg(what, stamp, extension)
                                          : QStringLiteral("%1 %2 (%3).%4").arg(what, stamp).arg(attempt).arg(extension);
        const QString path = folder() + QLatin1Char('/') + name;
        if (QFileInfo::exists(path))
            continue;
        if (PrivateFile::place(path, bytes, PrivateFile::Replace::OnlyIfMissing, &why)) {
            Log::info(QStringLiteral("kept whole: %1 (%2 bytes)").arg(path).arg(bytes.size()));
            return path;
        }
        // A file here now means the name was taken after the check above, so the next number is
        // tried. With any other failure the loop ends.
        if (QFileInfo::exists(path))
            continue; // taken meanwhile
        break;
    }
    *error = why.isEmpty() ? QStringLiteral("no free name in %1").arg(folder()) : why;
    Log::failure(QStringLiteral("cannot keep %1 whole in %2: %3").arg(what, folder(), *error));
    return std::nullopt;
}

QString shown(const QString &path)
{
    const QString home = QDir::cleanPath(Paths::homeDir());
    // The added slash keeps /home/u from matching /home/user/x.
    if (!home.isEmpty() && path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

} // namespace KeptCopy
