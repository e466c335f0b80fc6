/*
 * Finds an application's desktop entry from an id, starts its command and loads its icon. Both
 * open() and icon() go through find(), which tries the candidate ids in order and takes the first
 * that findExactly() can turn into a usable entry. The folder list set at construction gives the
 * precedence for entries and for the pixmaps fallback alike. Entries are looked up afresh on each
 * call, while icons are cached for the launcher's lifetime.
 */
#include "platform/AppLauncherLinux.h"

#include "core/Log.h"
#include "core/Paths.h"
#include "core/PictureDecoder.h"
#include "core/StoredFile.h"
#include "platform/DesktopEntry.h"
#include "platform/Platform.h"
#include "platform/ScriptedPlayer.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QProcess>

namespace {

// An entry larger than this is no application entry.
constexpr qint64 kMaxEntryBytes = 256 * 1024;

// Desktop-file ids are file names: no separators, no way out of applications/.
bool isPlainId(const QString &id)
{
    return !id.isEmpty() && !id.contains(QLatin1Char('/')) && id != QLatin1String(".") && id != QLatin1String("..")
        && !id.contains(QChar(0));
}

QString readEntry(const QString &path)
{
    // The desktop's files, not ours: read by the same rule (a FIFO never holds the caller), never moved.
    const StoredFile::Contents file = StoredFile::read(path, {kMaxEntryBytes});
    // An entry that cannot be read gives the same empty text as an empty file.
    return file.isRead() ? QString::fromUtf8(file.bytes) : QString();
}

// Every entry below `root`, keyed by its desktop-file id.
void collect(const QString &root, const std::function<bool(const QString &id, const QString &path)> &visit)
{
    const QString folder = root + QStringLiteral("/applications");
    QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // With the root /usr/share, the file /usr/share/applications/kde/viewer.desktop is cut to
        // "kde/viewer.desktop", then "kde/viewer", and ends as the id "kde-viewer".
        QString id = path.mid(folder.size() + 1);
        id.chop(int(qstrlen(".desktop")));
        id.replace(QLatin1Char('/'), QLatin1Char('-'));
        // The visitor returns false to stop the walk. A folder that does not exist simply yields
        // no entries.
        if (!visit(id, path))
            return;
    }
}

} // namespace

std::unique_ptr<AppLauncher> AppLauncher::createSystem()
{
    // The player is asked at each lookup, not once here, so the answer follows what is running. An
    // id that names no media source reports nothing.
    return std::make_unique<AppLauncherLinux>(AppLauncherLinux::standardDataDirs(), [](const QString &applicationId) {
        const std::optional<MediaSource> player = MediaSources::fromRawValue(applicationId);
        return player ? Platform::shared().get<ScriptedPlayer>().desktopEntry(*player) : QString();
    });
}

AppLauncherLinux::AppLauncherLinux(QStringList dataDirs, ReportedEntry reportedEntry)
    : m_dataDirs(std::move(dataDirs))
    , m_reportedEntry(std::move(reportedEntry))
{
}

QStringList AppLauncherLinux::standardDataDirs()
{
    QStringList dirs {Paths::dataHome()};
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    // A variable that is set but empty counts as unset.
    if (system.isEmpty())
        system = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString &dir : system.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // Relative folders are ignored and repeats keep their first place:
        // "/usr/share:share:/usr/share" adds /usr/share once.
        if (QFileInfo(dir).isAbsolute() && !dirs.contains(dir))
            dirs << dir;
    }
    return dirs;
}

QStringList AppLauncherLinux::candidateIds(const QString &applicationId) const
{
    QStringList ids;
    if (m_reportedEntry) {
        if (const QString reported = m_reportedEntry(applicationId); !reported.isEmpty())
            ids << reported;
    }
    ids << applicationId;
    if (const std::optional<MediaSource> player = MediaSources::fromRawValue(applicationId))
        ids << MediaSources::desktopEntryIds(*player);
    // Keeps the first occurrence, so the order of preference survives: the reported entry, the
    // given id, then the known package ids.
    ids.removeDuplicates();
    return ids;
}

std::optional<AppLauncherLinux::Entry> AppLauncherLinux::find(const QString &applicationId) const
{
    for (const QString &id : candidateIds(applicationId)) {
        // An id whose entry is refused does not end the search; the next candidate gets its turn.
        if (auto entry = findExactly(id))
            return entry;
    }
    return std::nullopt;
}

std::optional<AppLauncherLinux::Entry> AppLauncherLinux::findExactly(const QString &desktopId) const
{
    QString id = desktopId;
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(int(qstrlen(".desktop")));
    // Checked after the suffix is cut, so a bare ".desktop" is refused as empty.
    if (!isPlainId(id))
        return std::nullopt;

    QString path;
    // All folders are searched for the exact id before case is ignored, so an exact match in the
    // last folder beats a near match in the first.
    for (const QString &dir : m_dataDirs) {
        collect(dir, [&](const QString &candidate, const QString &file) {
            if (candidate != id)
                return true;
            path = file;
            return false;
        });
        if (!path.isEmpty())
            break;
    }
    // Skipped altogether when the first pass found a file, and ended by the first match otherwise.
    for (qsizetype i = 0; path.isEmpty() && i < m_dataDirs.size(); ++i) {
        collect(m_dataDirs.at(i), [&](const QString &candidate, const QString &file) {
            if (candidate.compare(id, Qt::CaseInsensitive) != 0)
                return true;
            path = file;
            return false;
        });
    }
    if (path.isEmpty())
        return std::nullopt;

    const QString text = readEntry(path);
    // The chosen file is final for this id: a switched-off entry in the user's folder hides one of
    // the same id in a system folder, since no further folder is tried. A missing Type counts as
    // an application.
    if (DesktopEntry::isSwitchedOff(text)
        || DesktopEntry::value(text, QStringLiteral("Type")).value_or(QStringLiteral("Application"))
            != QLatin1String("Application"))
        return std::nullopt;
    Entry entry;
    entry.path = path;
    entry.name = DesktopEntry::value(text, QStringLiteral("Name")).value_or(id);
    entry.icon = DesktopEntry::value(text, QStringLiteral("Icon")).value_or(QString());
    // Name and icon are read first because the command line can refer to them, and to the entry's
    // path, through its %c, %i and %k codes.
    const std::optional<QStringList> arguments = DesktopEntry::execArguments(
        DesktopEntry::value(text, QStringLiteral("Exec")).value_or(QString()), entry.icon, entry.name, path);
    if (!arguments)
        return std::nullopt;
    entry.arguments = *arguments;
    return entry;
}

bool AppLauncherLinux::open(const QString &applicationId)
{
    const std::optional<Entry> entry = find(applicationId);
    if (!entry)
        return false;
    QStringList arguments = entry->arguments;
    // takeFirst() needs a non-empty list, so an entry returned by find() must have its program as
    // the first argument.
    const QString program = arguments.takeFirst();
    // The program runs detached and outlives this process. True means that it was started, not
    // that it has shown a window.
    if (!QProcess::startDetached(program, arguments)) {
        Log::info(QStringLiteral("could not start %1 (%2)").arg(applicationId, program));
        return false;
    }
    return true;
}

QImage AppLauncherLinux::icon(const QString &applicationId, int pixelSize)
{
    // What the application reports can change (another package of it started).
    const QString key
        = candidateIds(applicationId).join(QLatin1Char('|')) + QLatin1Char('@') + QString::number(pixelSize);
    const auto cached = m_icons.constFind(key);
    if (cached != m_icons.constEnd())
        return *cached;

    QImage image;
    if (const std::optional<Entry> entry = find(applicationId); entry && !entry->icon.isEmpty()) {
        // An icon given as a file path is loaded without regard to the requested size.
        if (QFileInfo(entry->icon).isAbsolute()) {
            image = PictureDecoder::imageFile(entry->icon);
        } else {
            const QIcon themed = QIcon::fromTheme(entry->icon);
            if (!themed.isNull())
                image = themed.pixmap(pixelSize).toImage();
            // Reached with an empty image when the theme has no such icon. Folder order counts
            // before file type: an .svg in the first folder wins over a .png in the second.
            for (qsizetype i = 0; image.isNull() && i < m_dataDirs.size(); ++i) {
                for (const char *suffix : {".png", ".svg", ".xpm"}) {
                    const QString file
                        = m_dataDirs.at(i) + QStringLiteral("/pixmaps/") + entry->icon + QLatin1String(suffix);
                    image = PictureDecoder::imageFile(file);
                    if (!image.isNull())
                        break;
                }
            }
        }
    }
    // A null image is cached as well, so a missing icon is not searched for again under the same
    // key, even if it is installed later.
    m_icons.insert(key, image);
    return image;
}
