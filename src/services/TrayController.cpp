#include "services/TrayController.h"

#include "core/IcuFormat.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/PictureDecoder.h"
#include "core/Publish.h"
#include "core/Scheduler.h"
#include "core/StoredFile.h"
#include "platform/DiskSpace.h"
#include "platform/FileManager.h"
#include "platform/IsolatedDecoder.h"
#include "platform/Platform.h"
#include "platform/ProcessMemory.h"
#include "platform/ShareService.h"
#include "platform/UserNotifications.h"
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
#include <QSaveFile>
#include <QUuid>
#include <algorithm>
#include <atomic>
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

// Names the tray gives its own work in the folder; never items. Copies go to a hidden name
// and are renamed when complete, so a kill mid-copy leaves no truncated file that looks
// whole. Emptied items are moved aside into one folder first, which is then deleted; what a
// quit leaves of it is deleted at the next start.
constexpr auto kOwnPrefix = ".quillbeam-";
constexpr auto kCopyPrefix = ".quillbeam-copy-";
constexpr auto kEmptiedPrefix = ".quillbeam-emptied-";

bool isOwnWork(const QByteArray &name)
{
    return name.startsWith(kOwnPrefix);
}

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

// Deletes a folder's contents and then the folder, never following a link, by the file
// system's names (which need not be UTF-8); stops between entries once `stop` is set.
bool removeTree(int parent, const char *name, const std::atomic<bool> &stop)
{
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return ::unlinkat(parent, name, 0) == 0 || errno == ENOENT;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool complete = true;
    while (const dirent *entry = ::readdir(dir)) {
        if (stop.load()) {
            complete = false;
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (entry->d_type == DT_DIR || (entry->d_type == DT_UNKNOWN && ::unlinkat(fd, entry->d_name, 0) != 0)) {
            complete = removeTree(fd, entry->d_name, stop) && complete;
            continue;
        }
        if (entry->d_type != DT_UNKNOWN && ::unlinkat(fd, entry->d_name, 0) != 0 && errno != ENOENT)
            complete = false;
    }
    ::closedir(dir);
    return complete && ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

// The folder's entries by the file system's names, "." and ".." left out.
QList<QByteArray> entryNames(const QByteArray &folder)
{
    QList<QByteArray> names;
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names << QByteArray(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

// A copy a killed program left behind; one running elsewhere is younger than this.
constexpr qint64 kStaleCopySecs = 3600;

bool lies(const QString &path, const QString &folder)
{
    return !folder.isEmpty() && QDir::cleanPath(path).startsWith(QDir::cleanPath(folder) + QLatin1Char('/'));
}

// Bytes the apparent sizes of a folder's files add up to (what a copy writes), links not
// followed; none when the folder cannot be read.
std::optional<qint64> treeBytes(const QByteArray &folder)
{
    qint64 total = 0;
    QList<QByteArray> pending {folder};
    while (!pending.isEmpty()) {
        const QByteArray dir = pending.takeLast();
        DIR *handle = ::opendir(dir.constData());
        if (!handle)
            return std::nullopt;
        while (const dirent *entry = ::readdir(handle)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            const QByteArray path = dir + '/' + entry->d_name;
            struct stat info
            {
            };
            if (::lstat(path.constData(), &info) != 0)
                continue;
            if (S_ISDIR(info.st_mode))
                pending << path;
            else if (S_ISREG(info.st_mode))
                total += info.st_size;
        }
        ::closedir(handle);
    }
    return total;
}

// "100 GB", "2.5 MB": decimal units, as file managers show sizes.
QString sizeText(qint64 bytes)
{
    static const char *const kUnits[] = {"bytes", "KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = 0;
    while (value >= 1000 && unit < 4) {
        value /= 1000;
        ++unit;
    }
    return IcuFormat::decimal(value, 0, unit == 0 ? 0 : 1) + QLatin1Char(' ') + QLatin1String(kUnits[unit]);
}

// The stored name of a dropped path: its last part, bytes that are not UTF-8 replaced (a name
// that cannot become a QString could never be listed, opened or removed), and never one of
// the tray's own working names.
QString storedName(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    QString name = QString::fromUtf8(path.mid(path.lastIndexOf('/') + 1));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name == QLatin1String("/"))
        name = QStringLiteral("Item");
    if (name.startsWith(QLatin1String(kOwnPrefix)))
        name.remove(0, 1);
    return name;
}

// Copies one dropped entry into the tray; the stored path, or empty with the reason (also
// shown to the person who dropped it).
QString stash(const QUrl &url, const QString &folder, const QString &scratch, const DiskSpace *disk, QString *error)
{
    if (!url.isLocalFile()) {
        *error = QStringLiteral("not a local file");
        return {};
    }
    const QByteArray dropped = FileNames::localPath(url);
    // A dropped link stands for what it points at; links inside a folder stay links.
    QByteArray source = dropped;
    struct stat info
    {
    };
    if (::lstat(dropped.constData(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char *resolved = ::realpath(dropped.constData(), nullptr);
        source = resolved ? QByteArray(resolved) : QByteArray();
        std::free(resolved);
    }
    if (source.isEmpty() || ::stat(source.constData(), &info) != 0) {
        *error = source.isEmpty() ? QString::fromLocal8Bit(std::strerror(ENOENT)) : lastError();
        return {};
    }
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        *error = QStringLiteral("not a file or folder");
        return {};
    }
    const bool isFolder = S_ISDIR(info.st_mode);
    // Asked before a byte is written: a copy that fills the disk fails only at its end, and
    // everything else on the computer fails with it meanwhile.
    const std::optional<qint64> needed = isFolder ? treeBytes(source) : std::optional<qint64>(info.st_size);
    const std::optional<qint64> room = disk ? disk->freeBytes(folder) : std::nullopt;
    if (needed && room && *needed > *room - TrayController::kKeptFreeBytes) {
        // The room kept free is named, or "it needs 125.8 MB and 167.8 MB are free" reads as fitting.
        const QString kept = *room > TrayController::kKeptFreeBytes ? QStringLiteral("of which %1 is kept free")
                                                                    : QStringLiteral("less than the %1 kept free");
        *error = QStringLiteral("not enough free space: it needs %1 and %2 are free, %3")
                     .arg(sizeText(*needed), sizeText(std::max<qint64>(*room, 0)),
                         kept.arg(sizeText(TrayController::kKeptFreeBytes)));
        return {};
    }
    const QString name = storedName(dropped);
    int fd = -1;
    const QString copy = FileNames::claim(
        folder, QLatin1String(kCopyPrefix) + QUuid::createUuid().toString(QUuid::WithoutBraces), isFolder, &fd, error);
    if (copy.isEmpty())
        return {};
    bool ok = false;
    if (isFolder) {
        ok = copyTree(source, QFile::encodeName(copy), error);
    } else {
        ok = copyFileInto(source, fd, error) && ::fsync(fd) == 0;
        if (!ok && error->isEmpty())
            *error = lastError();
        ::close(fd);
    }
    const QString destination = ok ? FileNames::moveIn(copy, folder, name, error) : QString();
    if (destination.isEmpty()) {
        removeEntry(copy);
        return {};
    }
    const QString sourceText = QFile::decodeName(source);
    if (FileNames::isUtf8(source) && lies(sourceText, scratch)) {
        removeEntry(sourceText);
        // Each drop has a private subfolder of its own; an emptied one goes too.
        const QString parent = QFileInfo(sourceText).absolutePath();
        if (lies(parent, scratch))
            ::rmdir(QFile::encodeName(parent).constData());
    }
    return destination;
}

enum class Preview {
    none, // the file's icon
    picture, // decoded here, under the picture decoder's limits
    drawn, // an SVG or a PDF's page: in quillbeam-preview, under its budget
};

Preview previewOf(const QString &path, IsolatedDecoder::Kind *kind)
{
    const QByteArray format = PictureDecoder::formatOfFile(path);
    *kind = IsolatedDecoder::Kind::picture;
    if (!format.isEmpty())
        return PictureDecoder::isDrawn(format) ? Preview::drawn : Preview::picture;
    if (!QMimeDatabase().mimeTypeForFile(path).inherits(QStringLiteral("application/pdf")))
        return Preview::none;
    *kind = IsolatedDecoder::Kind::pdfPage;
    return Preview::drawn;
}

// The picture of an image file, or of a PDF's first page, fitted in a `box` px square (never
// enlarged); null for anything else. `broken`: a picture that cannot be decoded, or a drawn
// one stopped past its budget.
QImage readImage(const QString &path, Preview preview, IsolatedDecoder::Kind kind, int box,
    const IsolatedDecoder::Budget &budget, const std::atomic<bool> *cancelled, bool *broken)
{
    if (preview == Preview::drawn) {
        IsolatedDecoder::Request request;
        request.kind = kind;
        request.fitPx = box;
        request.maxBytes = TrayController::kMaxPictureBytes;
        request.maxScaledPixels = TrayController::kMaxScaledPicturePixels;
        request.budget = budget;
        request.cancelled = cancelled;
        IsolatedDecoder::Result result = IsolatedDecoder::decodeFile(path, request);
        if (result.outcome == IsolatedDecoder::Outcome::OverBudget)
            Log::info(
                QStringLiteral("tray: the preview of %1 was stopped past its budget").arg(QFileInfo(path).fileName()));
        *broken = result.outcome == IsolatedDecoder::Outcome::Failed
            || result.outcome == IsolatedDecoder::Outcome::OverBudget;
        return std::move(result.image);
    }
    PictureDecoder::Limits limits;
    limits.maxBytes = TrayController::kMaxPictureBytes;
    limits.maxScaledPixels = TrayController::kMaxScaledPicturePixels;
    limits.fitPx = box;
    limits.autoTransform = true;
    PictureDecoder::Decoded decoded = PictureDecoder::decodeFile(path, limits);
    *broken = decoded.recognised() && decoded.image.isNull();
    return std::move(decoded.image);
}

// The picture to show, its shorter side at most `px`: from the desktop's thumbnail cache when it
// holds a current one, else decoded once at the cache's large size and stored there, so that
// the next start decodes nothing. A picture that cannot be decoded is marked as failed there
// and not tried again until the file changes. None for a drawn one without `drawnBudget`: it
// waits for the lane of its own.
std::optional<QImage> thumbnailOf(
    const QString &path, int px, const IsolatedDecoder::Budget *drawnBudget, const std::atomic<bool> *cancelled)
{
    if (std::optional<QImage> cached = ThumbnailCache::read(path, px))
        return *cached;
    if (ThumbnailCache::hasFailed(path))
        return QImage();
    IsolatedDecoder::Kind kind = IsolatedDecoder::Kind::picture;
    const Preview preview = previewOf(path, &kind);
    if (preview == Preview::none)
        return QImage();
    if (preview == Preview::drawn && !drawnBudget)
        return std::nullopt;
    bool broken = false;
    const QImage picture = readImage(path, preview, kind, ThumbnailCache::kLargePx,
        drawnBudget ? *drawnBudget : TrayController::kDrawnBudget, cancelled, &broken);
    if (broken)
        (void)ThumbnailCache::writeFailure(path);
    if (picture.isNull())
        return QImage();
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
    m_removals.setMaxThreadCount(1);
    m_thumbnails.setMaxThreadCount(2);
    m_drawnThumbnails.setMaxThreadCount(1);
    // Private, and made private again when an older run left it open.
    (void)Paths::ensureOwnDir(m_storagePath);
    restore();
}

TrayController::~TrayController()
{
    // Workers post to this object; they end before it does. An empty under way finishes moving
    // its files aside (quick), and what it had not deleted yet goes at the next start.
    // A drawing under way is killed, and left for the next run to try again.
    m_stopping = true;
    m_copies.clear();
    m_thumbnails.clear();
    m_copies.waitForDone();
    m_thumbnails.waitForDone();
    m_drawnThumbnails.clear(); // after the common lane, which hands drawings over
    m_drawnThumbnails.waitForDone();
    m_removals.waitForDone();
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
    struct Entry
    {
        QString path;
        qint64 modifiedMs;
    };
    const QByteArray folder = QFile::encodeName(m_storagePath);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const std::atomic<bool> never {false};
    QList<QByteArray> emptied;
    QList<Entry> entries;
    StoredFile::Rules rules;
    rules.maxBytes = kMaxRecordBytes;
    rules.followLinks = false;
    const QSet<QString> recorded = readDroppedHidden(
        StoredFile::read(m_storagePath + QLatin1Char('/') + QLatin1String(kDroppedHiddenFile), rules).bytes);
    QSet<QString> hiddenListed;
    // Every entry is an item but the tray's own work and hidden names it did not store itself
    // (a dropped ".env" is one; a ".DS_Store" a file manager left is not).
    for (const QByteArray &name : entryNames(folder)) {
        QByteArray path = folder + '/' + name;
        struct stat info
        {
        };
        if (::lstat(path.constData(), &info) != 0)
            continue;
        if (isOwnWork(name)) {
            if (name.startsWith(kEmptiedPrefix))
                emptied << name;
            else if (name.startsWith(kCopyPrefix) && now - info.st_mtim.tv_sec > kStaleCopySecs)
                removeTree(AT_FDCWD, path.constData(), never);
            continue;
        }
        if (name.startsWith('.')) {
            const QString text = QString::fromUtf8(name);
            if (!FileNames::isUtf8(name) || !recorded.contains(text))
                continue;
            hiddenListed.insert(text);
        }
        if (!isKept(info.st_mode))
            continue;
        // A link is shown unless what it points at is a FIFO, device or socket; a broken one
        // counts as modified in the distant past.
        struct stat target
        {
        };
        const bool resolves = ::stat(path.constData(), &target) == 0;
        if (S_ISLNK(info.st_mode) && resolves && !isKept(target.st_mode))
            continue;
        if (!FileNames::isUtf8(name)) {
            // Under a name with its stray bytes replaced: the name as it was has no text that
            // could list, open or remove it.
            QString error;
            const QString renamed = FileNames::moveIn(path, m_storagePath, storedName(name), &error);
            if (renamed.isEmpty()) {
                Log::failure(QStringLiteral("tray: could not rename %1 — %2").arg(storedName(name), error));
                continue;
            }
            path = QFile::encodeName(renamed);
        }
        const qint64 modifiedMs = resolves ? qint64(target.st_mtim.tv_sec) * 1000 + target.st_mtim.tv_nsec / 1000000
                                           : std::numeric_limits<qint64>::min();
        entries << Entry {QFile::decodeName(path), modifiedMs};
    }
    std::stable_sort(
        entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.modifiedMs > b.modifiedMs; });
    QList<TrayItem> items;
    items.reserve(entries.size());
    for (const Entry &entry : std::as_const(entries))
        items << TrayItem {QUuid::createUuid(), QUrl::fromLocalFile(entry.path), nullptr};
    setItems(items);
    // Names whose files went meanwhile leave the record, so a file placed later under one of
    // them is not taken for a drop.
    {
        QMutexLocker lock(&m_recordMutex);
        m_droppedHidden = hiddenListed;
        if (recorded != hiddenListed)
            writeRecord();
    }
    // What an empty had moved aside when the program ended.
    if (!emptied.isEmpty()) {
        ++m_removalsRunning;
        m_removals.start([this, folder, emptied] {
            const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            for (const QByteArray &name : emptied) {
                if (fd >= 0 && !m_stopping.load())
                    removeTree(fd, name.constData(), m_stopping);
            }
            if (fd >= 0)
                ::close(fd);
            QMetaObject::invokeMethod(
                this, [this] { --m_removalsRunning; }, Qt::QueuedConnection);
        });
    }
}

void TrayController::add(const QList<QUrl> &urls)
{
    if (urls.isEmpty())
        return;
    Log::trace(QStringLiteral("tray: adding %1 item(s)").arg(urls.size()));
    ++m_addsRunning;
    const QString folder = m_storagePath;
    const QString scratch = DropReader::scratchPath();
    const DiskSpace *disk = &Platform::shared().get<DiskSpace>();
    m_copies.start([this, urls, folder, scratch, disk] {
        int stored = 0;
        QList<Refusal> refused;
        for (const QUrl &url : urls) {
            QString error;
            const QString path = stash(url, folder, scratch, disk, &error);
            if (path.isEmpty()) {
                refused << Refusal {url.isLocalFile() ? storedName(FileNames::localPath(url)) : url.fileName(), error};
                continue;
            }
            ++stored;
            if (const QString name = QFileInfo(path).fileName(); name.startsWith(QLatin1Char('.')))
                recordDroppedHidden(name);
            landed(path);
        }
        QMetaObject::invokeMethod(
            this,
            [this, stored, refused] {
                tellRefused(refused);
                finishAdd(stored);
            },
            Qt::QueuedConnection);
    });
}

QSet<QString> TrayController::readDroppedHidden(const QByteArray &bytes)
{
    QSet<QString> names;
    for (const QByteArray &name : bytes.split('\0')) {
        if (!name.startsWith('.') || name == "." || name == ".." || name.contains('/') || isOwnWork(name)
            || !FileNames::isUtf8(name))
            continue;
        names.insert(QString::fromUtf8(name));
    }
    return names;
}

void TrayController::recordDroppedHidden(const QString &name)
{
    QMutexLocker lock(&m_recordMutex);
    if (!m_droppedHidden.contains(name)) {
        m_droppedHidden.insert(name);
        writeRecord();
    }
}

void TrayController::forgetDroppedHidden(const QStringList &paths)
{
    QMutexLocker lock(&m_recordMutex);
    bool changed = false;
    for (const QString &path : paths)
        changed = m_droppedHidden.remove(QFileInfo(path).fileName()) || changed;
    if (changed)
        writeRecord();
}

void TrayController::writeRecord() const
{
    QByteArray bytes;
    for (const QString &name : m_droppedHidden)
        bytes += name.toUtf8() + '\0';
    QSaveFile file(m_storagePath + QLatin1Char('/') + QLatin1String(kDroppedHiddenFile));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        Log::failure(
            QStringLiteral("tray: could not keep the record of dropped hidden names — %1").arg(file.errorString()));
}

void TrayController::tellRefused(const QList<Refusal> &refused)
{
    if (refused.isEmpty())
        return;
    for (const Refusal &each : refused)
        Log::failure(QStringLiteral("could not stash %1 — %2").arg(each.name, each.reason));
    // One notice for the whole drop, naming the first file that could not be kept.
    const Refusal &first = refused.first();
    UserNotifications::Content content;
    content.title = refused.size() == 1 ? QStringLiteral("“%1” could not be kept in the Tray").arg(first.name)
                                        : QStringLiteral("%1 files could not be kept in the Tray").arg(refused.size());
    QString reason = first.reason;
    if (!reason.isEmpty())
        reason[0] = reason.at(0).toUpper();
    content.body = refused.size() == 1
        ? reason + QLatin1Char('.')
        : QStringLiteral("“%1”: %2, and %3 more.").arg(first.name, first.reason).arg(refused.size() - 1);
    content.sound = false;
    Platform::shared().get<UserNotifications>().post(content);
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
    // New items get their pictures when a view shows their chips: a drop of thousands makes
    // none for the chips nobody scrolls to.
    if (added > 0 || pictured)
        setItems(items);
    // The decoders' scratch memory goes back to the system once the last picture is in.
    if (!pictures.isEmpty() && m_thumbnailsPending.isEmpty())
        ProcessMemory::returnFreePages();
}

void TrayController::finishAdd(int stored)
{
    // Everything this add stored is in the list before anyone hears it finished.
    flush();
    --m_addsRunning;
    if (m_addsRunning == 0) {
        QList<TrayItem> shown;
        for (const TrayItem &item : std::as_const(m_items)) {
            if (m_shown.contains(item.id))
                shown << item;
        }
        loadShownThumbnails(shown);
    }
    if (stored > 0) {
        Haptics::levelChange();
        if (m_onItemsAdded)
            m_onItemsAdded(stored);
    }
    Q_EMIT addFinished(stored);
}

void TrayController::loadThumbnail(const TrayItem &item)
{
    const QUuid id = item.id;
    const QString path = item.url.toLocalFile();
    const int px = shownThumbnailPx();
    m_thumbnailsPending.insert(id);
    m_thumbnails.start([this, id, path, px] { makeThumbnail(id, path, px, m_thumbnails); });
}

void TrayController::makeThumbnail(const QUuid &id, const QString &path, int px, const QThreadPool &lane)
{
    const auto shown = [this, id] {
        QMutexLocker lock(&m_arrivalsMutex);
        return m_shown.contains(id);
    };
    if (!shown()) {
        pictureArrived({id, {}, {}});
        return;
    }
    const bool drawnLane = &lane == &m_drawnThumbnails;
    const std::optional<QImage> made = thumbnailOf(path, px, drawnLane ? &m_drawnBudget : nullptr, &m_stopping);
    if (!made) {
        // Drawn (SVG, PDF): its own lane, one at a time, so the other pictures never wait
        // behind it.
        m_drawnThumbnails.start([this, id, path, px] { makeThumbnail(id, path, px, m_drawnThumbnails); });
        return;
    }
    QImage image = *made;
    QStringList names = image.isNull() ? typeIconNames(path) : QStringList();
    // A chip that went meanwhile keeps nothing; the cache keeps the picture for its return.
    if (!shown()) {
        image = QImage();
        names.clear();
    }
    pictureArrived({id, std::move(image), names});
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
    }
    loadShownThumbnails(shown);
    dropUnshownPictures();
}

void TrayController::loadShownThumbnails(const QList<TrayItem> &shown)
{
    // While a drop lands, each batch pushes the chips in view aside for newer ones: pictures made
    // for them now would be for chips gone a moment later. They come once the drop is in.
    if (m_addsRunning > 0)
        return;
    for (const TrayItem &item : shown) {
        if (!item.thumbnail && item.url.isLocalFile() && !m_lastShown.contains(item.id)
            && !m_thumbnailsPending.contains(item.id))
            loadThumbnail(item);
    }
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

QString TrayController::storedCopy(const TrayItem &item) const
{
    // Items may come from outside the folder (sample trays): those only leave the list.
    const QString path = item.url.isLocalFile() ? QDir::cleanPath(item.url.toLocalFile()) : QString();
    const QString name = QFileInfo(path).fileName();
    if (path.isEmpty() || QFileInfo(path).absolutePath() != QDir::cleanPath(m_storagePath)
        || name == QLatin1String("..") || name == QLatin1String(".")) {
        Log::info(QStringLiteral("tray: %1 lies outside the tray folder; it only leaves the list")
                      .arg(item.url.toDisplayString()));
        return {};
    }
    return path;
}

void TrayController::discard(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    ++m_removalsRunning;
    const QString folder = m_storagePath;
    m_removals.start([this, folder, paths] {
        // Moved aside first, by renames in the one folder (quick even for thousands), so that
        // what the user removed never comes back, even if the program ends before the
        // deletion does; the next start deletes what is left of it.
        QString error;
        const QString aside = FileNames::claim(folder,
            QLatin1String(kEmptiedPrefix) + QUuid::createUuid().toString(QUuid::WithoutBraces), true, nullptr, &error);
        const QByteArray asideBytes = QFile::encodeName(aside);
        for (const QString &path : paths) {
            const QByteArray from = QFile::encodeName(path);
            const QByteArray to = asideBytes + '/' + QFile::encodeName(QFileInfo(path).fileName());
            if (aside.isEmpty()
                || ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0)
                removeTree(AT_FDCWD, from.constData(), m_stopping);
        }
        if (!aside.isEmpty())
            removeTree(AT_FDCWD, asideBytes.constData(), m_stopping);
        QMetaObject::invokeMethod(
            this, [this] { --m_removalsRunning; }, Qt::QueuedConnection);
    });
}

void TrayController::remove(const TrayItem &item)
{
    const QString path = storedCopy(item);
    QList<TrayItem> items = m_items;
    items.removeIf([&](const TrayItem &each) { return each.id == item.id; });
    setItems(items);
    if (!path.isEmpty()) {
        forgetDroppedHidden({path});
        discard({path});
    }
    Haptics::alignment();
}

void TrayController::removeAll()
{
    // The tray shows empty at once; the files go on a worker (thousands take seconds).
    QStringList paths;
    for (const TrayItem &item : std::as_const(m_items)) {
        const QString path = storedCopy(item);
        if (!path.isEmpty())
            paths << path;
    }
    setItems({});
    forgetDroppedHidden(paths);
    discard(paths);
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
