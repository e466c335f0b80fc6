#include "services/TrayController.h"

#include "core/Log.h"
#include "core/Paths.h"
#include "core/PictureDecoder.h"
#include "core/Publish.h"
#include "core/Scheduler.h"
#include "platform/FileManager.h"
#include "platform/PdfThumbnail.h"
#include "platform/Platform.h"
#include "platform/ProcessMemory.h"
#include "platform/ShareService.h"
#include "services/DropReader.h"
#include "services/FileNames.h"
#include "services/Haptics.h"
#include "services/ThumbnailCache.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QMutexLocker>
#include <QPixmap>
#include <QPointer>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Copies are written through descriptors so the destination is always the file just claimed.
bool copyContents(int from, int to, QString *error)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            *error = lastError();
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer + done, size_t(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                *error = lastError();
                return false;
            }
            done += put;
        }
    }
}

// Copies are the user's alone, whatever the source allowed and whatever the umask.
constexpr mode_t kCopyFileMode = 0600;
constexpr mode_t kCopyFolderMode = 0700;

// The restore sorts by modification time, so a copy keeps the source's times, never its mode.
void settleCopy(int fd, const struct stat &source)
{
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    ::fchmod(fd, S_ISDIR(source.st_mode) ? kCopyFolderMode : kCopyFileMode);
    ::futimens(fd, times);
}

// Only regular files, folders and links are read or copied: opening a FIFO would wait for a
// writer for ever, and a device or socket is no file to keep.
bool isKept(mode_t mode)
{
    return S_ISREG(mode) || S_ISDIR(mode) || S_ISLNK(mode);
}

// Copies went to a hidden name in the tray and are renamed when complete, so a kill mid-copy
// leaves no truncated file that looks whole.
constexpr auto kCopyPrefix = ".quillbeam-copy-";

bool copyFileInto(const QByteArray &source, int destination, QString *error)
{
    // Non-blocking, in case a FIFO took the file's place since it was looked at.
    const int from = ::open(source.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (from < 0) {
        *error = lastError();
        return false;
    }
    struct stat info
    {
    };
    bool ok = ::fstat(from, &info) == 0 && S_ISREG(info.st_mode);
    if (!ok)
        *error = QString::fromLocal8Bit(std::strerror(S_ISDIR(info.st_mode) ? EISDIR : EINVAL));
    ok = ok && copyContents(from, destination, error);
    if (ok)
        settleCopy(destination, info);
    ::close(from);
    return ok;
}

// A folder's contents, links kept as links (never followed), devices and sockets left out.
bool copyTree(const QByteArray &source, const QByteArray &destination, QString *error)
{
    DIR *dir = ::opendir(source.constData());
    if (!dir) {
        *error = lastError();
        return false;
    }
    bool ok = true;
    while (ok) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry)
            break;
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray from = source + '/' + name;
        const QByteArray to = destination + '/' + name;
        struct stat info
        {
        };
        if (::lstat(from.constData(), &info) != 0) {
            *error = lastError();
            ok = false;
        } else if (S_ISLNK(info.st_mode)) {
            QByteArray target(PATH_MAX, '\0');
            const ssize_t size = ::readlink(from.constData(), target.data(), size_t(target.size()));
            ok = size >= 0 && ::symlink(target.left(size).constData(), to.constData()) == 0;
            if (!ok)
                *error = lastError();
        } else if (S_ISDIR(info.st_mode)) {
            ok = ::mkdir(to.constData(), kCopyFolderMode) == 0;
            if (!ok)
                *error = lastError();
            ok = ok && copyTree(from, to, error);
        } else if (S_ISREG(info.st_mode)) {
            const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kCopyFileMode);
            ok = fd >= 0;
            if (!ok)
                *error = lastError();
            ok = ok && copyFileInto(from, fd, error);
            if (fd >= 0)
                ::close(fd);
        }
    }
    ::closedir(dir);
    struct stat info
    {
    };
    if (ok && ::stat(source.constData(), &info) == 0) {
        const int fd = ::open(destination.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            settleCopy(fd, info);
            ::close(fd);
        }
    }
    return ok;
}

// Deletes a path without following a link at it or in it.
void removeEntry(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        ::unlink(QFile::encodeName(path).constData());
}

// Copies a killed program left behind; a copy running elsewhere is younger than this.
void removeStaleCopies(const QString &folder)
{
    constexpr qint64 kStaleCopySecs = 3600;
    // Matched by hand: a name filter would map the regular expression library at every start.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QFileInfo &copy : entries) {
        if (copy.fileName().startsWith(QLatin1String(kCopyPrefix))
            && copy.lastModified().secsTo(QDateTime::currentDateTime()) > kStaleCopySecs)
            removeEntry(copy.absoluteFilePath());
    }
}

bool lies(const QString &path, const QString &folder)
{
    return !folder.isEmpty() && QDir::cleanPath(path).startsWith(QDir::cleanPath(folder) + QLatin1Char('/'));
}

// Copies one dropped entry into the tray; the stored path, or empty with the reason.
QString stash(const QUrl &url, const QString &folder, const QString &scratch, QString *error)
{
    if (!url.isLocalFile()) {
        *error = QStringLiteral("not a local file");
        return {};
    }
    const QString dropped = url.toLocalFile();
    // A dropped link stands for what it points at; links inside a folder stay links.
    const QString source = QFileInfo(dropped).isSymLink() ? QFileInfo(dropped).canonicalFilePath() : dropped;
    struct stat info
    {
    };
    if (source.isEmpty() || ::stat(QFile::encodeName(source).constData(), &info) != 0) {
        *error = source.isEmpty() ? QString::fromLocal8Bit(std::strerror(ENOENT)) : lastError();
        return {};
    }
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        *error = QStringLiteral("not a file or folder");
        return {};
    }
    QString name = QFileInfo(QDir::cleanPath(dropped)).fileName();
    if (name.isEmpty())
        name = QStringLiteral("Item");
    const bool isFolder = S_ISDIR(info.st_mode);
    int fd = -1;
    const QString copy = FileNames::claim(
        folder, QLatin1String(kCopyPrefix) + QUuid::createUuid().toString(QUuid::WithoutBraces), isFolder, &fd, error);
    if (copy.isEmpty())
        return {};
    bool ok = false;
    if (isFolder) {
        ok = copyTree(QFile::encodeName(source), QFile::encodeName(copy), error);
    } else {
        ok = copyFileInto(QFile::encodeName(source), fd, error) && ::fsync(fd) == 0;
        ::close(fd);
    }
    const QString destination = ok ? FileNames::moveIn(copy, folder, name, error) : QString();
    if (destination.isEmpty()) {
        removeEntry(copy);
        return {};
    }
    if (lies(source, scratch)) {
        removeEntry(source);
        // Each drop has a private subfolder of its own; an emptied one goes too.
        const QString parent = QFileInfo(source).absolutePath();
        if (lies(parent, scratch))
            ::rmdir(QFile::encodeName(parent).constData());
    }
    return destination;
}

// The picture of an image file, or of a PDF's first page, fitted in a `box` px square (never
// enlarged); null for anything else. `broken` tells a picture its decoder could not read.
QImage readImage(const QString &path, int box, bool *broken)
{
    PictureDecoder::Limits limits;
    limits.maxBytes = TrayController::kMaxPictureBytes;
    limits.maxScaledPixels = TrayController::kMaxScaledPicturePixels;
    limits.fitPx = box;
    limits.autoTransform = true;
    PictureDecoder::Decoded decoded = PictureDecoder::decodeFile(path, limits);
    if (!decoded.recognised()) {
        if (QMimeDatabase().mimeTypeForFile(path).inherits(QStringLiteral("application/pdf")))
            return PdfThumbnail::firstPage(path, box);
        return {};
    }
    *broken = decoded.image.isNull();
    return std::move(decoded.image);
}

// The picture to show, its shorter side at most `px`: from the desktop's thumbnail cache when it
// holds a current one, else decoded once at the cache's large size and stored there, so that
// the next start decodes nothing. A picture that cannot be decoded is marked as failed there
// and not tried again until the file changes.
QImage thumbnailOf(const QString &path, int px)
{
    if (std::optional<QImage> cached = ThumbnailCache::read(path, px))
        return *cached;
    if (ThumbnailCache::hasFailed(path))
        return {};
    bool broken = false;
    const QImage picture = readImage(path, ThumbnailCache::kLargePx, &broken);
    if (broken)
        (void)ThumbnailCache::writeFailure(path);
    if (picture.isNull())
        return {};
    (void)ThumbnailCache::write(path, picture);
    return ThumbnailCache::shorterSideAtMost(picture, px);
}

// Pictures are decoded at the size the largest chip shows on the sharpest screen.
int shownThumbnailPx()
{
    const auto *app = qobject_cast<const QGuiApplication *>(QCoreApplication::instance());
    return int(std::ceil(TrayController::kLargestShownPt * (app ? app->devicePixelRatio() : 1.0)));
}

// The theme's names for the file's type, most particular first.
QStringList typeIconNames(const QString &path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    return {type.iconName(), type.genericIconName()};
}

} // namespace

TrayController::TrayController()
    : m_storagePath(Paths::applicationSupport() + QStringLiteral("/Tray"))
{
    m_copies.setMaxThreadCount(1);
    m_thumbnails.setMaxThreadCount(2);
    // Private, and made private again when an older run left it open.
    (void)Paths::ensureOwnDir(m_storagePath);
    restore();
}

TrayController::~TrayController()
{
    // Workers post to this object; they end before it does.
    m_copies.clear();
    m_thumbnails.clear();
    m_copies.waitForDone();
    m_thumbnails.waitForDone();
}

void TrayController::setItems(const QList<TrayItem> &items)
{
    publish(*this, m_items, items, &TrayController::itemsChanged);
}

void TrayController::applyFixture(
    const std::function<QImage(const QString &symbolName)> &symbolImage, const QStringList &names)
{
    static const char *const kSymbols[] = {"doc.richtext", "photo", "film"};
    QList<TrayItem> items;
    for (int i = 0; i < 3; ++i) {
        TrayItem item;
        item.id = QUuid::createUuid();
        item.url = QUrl::fromLocalFile(
            QStringLiteral("/tmp/") + (i < names.size() ? names.at(i) : QStringLiteral("sample-%1").arg(i)));
        item.thumbnail = std::make_shared<const QImage>(symbolImage(QString::fromLatin1(kSymbols[i])));
        items << item;
    }
    setItems(items);
}

void TrayController::restore()
{
    QFileInfoList entries
        = QDir(m_storagePath).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    entries.removeIf([](const QFileInfo &entry) {
        struct stat info
        {
        };
        const QByteArray path = QFile::encodeName(entry.absoluteFilePath());
        if (::lstat(path.constData(), &info) != 0 || !isKept(info.st_mode))
            return true;
        // A link is shown unless what it points at is a FIFO, device or socket.
        return S_ISLNK(info.st_mode) && ::stat(path.constData(), &info) == 0 && !isKept(info.st_mode);
    });
    removeStaleCopies(m_storagePath);
    const auto modified = [](const QFileInfo &info) {
        const QDateTime when = info.lastModified();
        return when.isValid() ? when.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    std::stable_sort(entries.begin(), entries.end(),
        [&](const QFileInfo &a, const QFileInfo &b) { return modified(a) > modified(b); });
    QList<TrayItem> items;
    for (const QFileInfo &entry : entries)
        items << TrayItem {QUuid::createUuid(), QUrl::fromLocalFile(entry.absoluteFilePath()), nullptr};
    setItems(items);
    // Made ahead into the desktop's cache, so that the tray opens on small pictures.
    for (const TrayItem &item : items)
        loadThumbnail(item, true);
}

void TrayController::add(const QList<QUrl> &urls)
{
    if (urls.isEmpty())
        return;
    Log::trace(QStringLiteral("tray: adding %1 item(s)").arg(urls.size()));
    ++m_addsRunning;
    const QString folder = m_storagePath;
    const QString scratch = DropReader::scratchPath();
    m_copies.start([this, urls, folder, scratch] {
        int stored = 0;
        for (const QUrl &url : urls) {
            QString error;
            const QString path = stash(url, folder, scratch, &error);
            if (path.isEmpty()) {
                const QString line = QStringLiteral("could not stash %1 — %2").arg(url.fileName(), error);
                QMetaObject::invokeMethod(
                    this, [line] { Log::failure(line); }, Qt::QueuedConnection);
                continue;
            }
            ++stored;
            landed(path);
        }
        QMetaObject::invokeMethod(
            this, [this, stored] { finishAdd(stored); }, Qt::QueuedConnection);
    });
}

void TrayController::landed(const QString &path)
{
    {
        QMutexLocker lock(&m_arrivalsMutex);
        m_landed << path;
    }
    QMetaObject::invokeMethod(
        this, [this] { flushSoon(); }, Qt::QueuedConnection);
}

void TrayController::pictureArrived(Picture picture)
{
    {
        QMutexLocker lock(&m_arrivalsMutex);
        m_pictures << std::move(picture);
    }
    QMetaObject::invokeMethod(
        this, [this] { flushSoon(); }, Qt::QueuedConnection);
}

void TrayController::flushSoon()
{
    bool complete = false;
    {
        // Nothing more to wait for: no copy running and the last picture asked for is in.
        QMutexLocker lock(&m_arrivalsMutex);
        if (m_landed.isEmpty() && m_pictures.isEmpty())
            return;
        complete = m_addsRunning == 0 && m_landed.isEmpty() && m_pictures.size() >= m_thumbnailsPending.size();
    }
    Scheduler &scheduler = Scheduler::shared();
    const qint64 waitMs = m_lastFlushMs ? *m_lastFlushMs + kBatchMs - scheduler.nowMs() : 0;
    if (complete || waitMs <= 0) {
        flush();
        return;
    }
    if (m_flushScheduler == &scheduler)
        return;
    m_flushScheduler = &scheduler;
    const QPointer<TrayController> self(this);
    scheduler.schedule(waitMs, [self] {
        if (self && self->m_flushScheduler)
            self->flush();
    });
}

void TrayController::flush()
{
    m_flushScheduler = nullptr;
    QStringList landedPaths;
    QList<Picture> pictures;
    {
        QMutexLocker lock(&m_arrivalsMutex);
        landedPaths.swap(m_landed);
        pictures.swap(m_pictures);
    }
    if (landedPaths.isEmpty() && pictures.isEmpty())
        return;
    m_lastFlushMs = Scheduler::shared().nowMs();

    // The last copy first, ahead of what was there.
    QList<TrayItem> items;
    items.reserve(landedPaths.size() + m_items.size());
    for (auto path = landedPaths.crbegin(); path != landedPaths.crend(); ++path)
        items << TrayItem {QUuid::createUuid(), QUrl::fromLocalFile(*path), nullptr};
    const qsizetype added = items.size();
    items << m_items;

    bool pictured = false;
    for (const Picture &picture : std::as_const(pictures))
        m_thumbnailsPending.remove(picture.id);
    if (!m_shownBy.isEmpty() && !pictures.isEmpty()) {
        QHash<QUuid, qsizetype> index;
        index.reserve(items.size());
        for (qsizetype i = 0; i < items.size(); ++i)
            index.insert(items.at(i).id, i);
        for (Picture &picture : pictures) {
            const auto at = index.constFind(picture.id);
            if (at == index.cend() || !m_shown.contains(picture.id))
                continue; // removed, scrolled away, or a restore replaced the list
            std::shared_ptr<const QImage> shown = picture.image.isNull()
                ? typeIcon(picture.iconNames)
                : std::make_shared<const QImage>(std::move(picture.image));
            if (!shown)
                continue; // the chip keeps its placeholder
            items[*at].thumbnail = std::move(shown);
            m_lastShown.insert(picture.id, m_shows);
            pictured = true;
        }
    }
    if (added > 0 || pictured)
        setItems(items);
    for (qsizetype i = 0; i < added; ++i) {
        // A view that shows the new item may have asked for its picture already.
        if (!m_thumbnailsPending.contains(m_items.at(i).id))
            loadThumbnail(m_items.at(i), true);
    }
    // The decoders' scratch memory goes back to the system once the last picture is in.
    if (!pictures.isEmpty() && m_thumbnailsPending.isEmpty())
        ProcessMemory::returnFreePages();
}

void TrayController::finishAdd(int stored)
{
    // Everything this add stored is in the list before anyone hears it finished.
    flush();
    --m_addsRunning;
    if (stored > 0) {
        Haptics::levelChange();
        if (m_onItemsAdded)
            m_onItemsAdded(stored);
    }
    Q_EMIT addFinished(stored);
}

void TrayController::loadThumbnail(const TrayItem &item, bool ahead)
{
    const QUuid id = item.id;
    const QString path = item.url.toLocalFile();
    const int px = shownThumbnailPx();
    m_thumbnailsPending.insert(id);
    m_thumbnails.start([this, id, path, px, ahead] {
        const auto shown = [this, id] {
            QMutexLocker lock(&m_arrivalsMutex);
            return m_shown.contains(id);
        };
        if (!ahead && !shown()) {
            pictureArrived({id, {}, {}});
            return;
        }
        QImage image = thumbnailOf(path, px);
        QStringList names = image.isNull() ? typeIconNames(path) : QStringList();
        // A picture no view waits for is only made into the cache, not held until the batch.
        if (!shown()) {
            image = QImage();
            names.clear();
        }
        pictureArrived({id, std::move(image), names});
    });
}

std::shared_ptr<const QImage> TrayController::typeIcon(const QStringList &names)
{
    // Pixmaps belong to the main thread.
    for (const QString &name : names) {
        if (name.isEmpty())
            continue;
        const auto known = m_typeIcons.constFind(name);
        if (known != m_typeIcons.cend()) {
            if (*known)
                return *known;
            continue;
        }
        const QIcon icon = QIcon::fromTheme(name);
        const int px = shownThumbnailPx();
        std::shared_ptr<const QImage> image
            = icon.isNull() ? nullptr : std::make_shared<const QImage>(icon.pixmap(px, px).toImage());
        m_typeIcons.insert(name, image);
        if (image)
            return image;
    }
    return nullptr;
}

void TrayController::showThumbnails(const void *view, const QList<TrayItem> &shown)
{
    QSet<QUuid> ids;
    ids.reserve(shown.size());
    for (const TrayItem &item : shown)
        ids.insert(item.id);
    m_shownBy.insert(view, std::move(ids));
    gatherShown();
    ++m_shows;
    for (const TrayItem &item : shown) {
        const auto made = m_lastShown.find(item.id);
        if (made != m_lastShown.end())
            *made = m_shows;
        else if (!item.thumbnail && item.url.isLocalFile() && !m_thumbnailsPending.contains(item.id))
            loadThumbnail(item, false);
    }
    dropUnshownPictures();
}

void TrayController::gatherShown()
{
    QMutexLocker lock(&m_arrivalsMutex);
    m_shown.clear();
    for (const QSet<QUuid> &each : std::as_const(m_shownBy))
        m_shown.unite(each);
}

void TrayController::dropUnshownPictures()
{
    QList<std::pair<quint64, QUuid>> unshown;
    for (auto made = m_lastShown.cbegin(); made != m_lastShown.cend(); ++made) {
        if (!m_shown.contains(made.key()))
            unshown.append({made.value(), made.key()});
    }
    if (unshown.size() <= kKeptUnshown + kKeptUnshown / 2)
        return;
    std::sort(unshown.begin(), unshown.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QSet<QUuid> dropped;
    for (qsizetype i = 0; i < unshown.size() - kKeptUnshown; ++i) {
        dropped.insert(unshown.at(i).second);
        m_lastShown.remove(unshown.at(i).second);
    }
    QList<TrayItem> items = m_items;
    for (TrayItem &item : items) {
        if (dropped.contains(item.id))
            item.thumbnail = nullptr;
    }
    setItems(items);
}

void TrayController::releaseThumbnails(const void *view)
{
    if (!m_shownBy.remove(view))
        return;
    gatherShown();
    if (!m_shownBy.isEmpty()) {
        dropUnshownPictures();
        return;
    }
    QList<TrayItem> items = m_items;
    for (TrayItem &item : items) {
        if (m_lastShown.contains(item.id))
            item.thumbnail = nullptr;
    }
    m_lastShown.clear();
    m_typeIcons.clear();
    setItems(items);
    ProcessMemory::returnFreePages();
}

void TrayController::deleteStoredCopy(const TrayItem &item) const
{
    // Items may come from outside the folder (sample trays): those only leave the list.
    const QString path = item.url.isLocalFile() ? QDir::cleanPath(item.url.toLocalFile()) : QString();
    const QString name = QFileInfo(path).fileName();
    if (path.isEmpty() || QFileInfo(path).absolutePath() != QDir::cleanPath(m_storagePath)
        || name == QLatin1String("..") || name == QLatin1String(".")) {
        Log::info(QStringLiteral("tray: %1 lies outside the tray folder; it only leaves the list")
                      .arg(item.url.toDisplayString()));
        return;
    }
    removeEntry(path);
}

void TrayController::remove(const TrayItem &item)
{
    deleteStoredCopy(item);
    QList<TrayItem> items = m_items;
    items.removeIf([&](const TrayItem &each) { return each.id == item.id; });
    setItems(items);
    Haptics::alignment();
}

void TrayController::removeAll()
{
    for (const TrayItem &item : m_items)
        deleteStoredCopy(item);
    setItems({});
    Haptics::alignment();
}

void TrayController::beginDragOut()
{
    Log::trace(QStringLiteral("tray: drag out started"));
    publish(*this, m_isDraggingOut, true, &TrayController::isDraggingOutChanged);
}

void TrayController::endDragOut()
{
    if (!m_isDraggingOut)
        return;
    Log::trace(QStringLiteral("tray: drag out ended"));
    publish(*this, m_isDraggingOut, false, &TrayController::isDraggingOutChanged);
}

void TrayController::airDrop(const QList<QUrl> &urls)
{
    if (urls.isEmpty())
        return;
    ShareService &service = Platform::shared().get<ShareService>();
    if (!service.canSend(urls)) {
        Log::info(QStringLiteral("sharing to nearby devices unavailable for the dropped items"));
        return;
    }
    service.send(urls);
    Haptics::levelChange();
}

void TrayController::airDropEverything()
{
    QList<QUrl> urls;
    for (const TrayItem &item : m_items)
        urls << item.url;
    airDrop(urls);
}

bool TrayController::canAirDrop(const QList<QUrl> &urls) const
{
    return !urls.isEmpty() && Platform::shared().get<ShareService>().canSend(urls);
}

void TrayController::showInFolder(const TrayItem &item) const
{
    if (!Platform::shared().get<FileManager>().showInFolder(item.url))
        Log::info(QStringLiteral("tray: could not show %1 in its folder").arg(item.fileName()));
}
