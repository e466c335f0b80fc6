/*
 * Turns a file path into a stamp, made of its encoded URI and modification time, and into a PNG
 * name hashed from the same URI. Writing scales the picture for both sizes and stores each with
 * the stamp in its text fields; reading decodes a candidate and accepts it only if those fields
 * equal a stamp taken afresh. Failure marks follow the same path in a folder of their own. A file
 * that cannot be examined has no stamp, so reads find nothing and writes report false.
 */
#include "services/ThumbnailCache.h"

#include "core/Paths.h"
#include "core/PictureDecoder.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <sys/stat.h>

namespace ThumbnailCache {

namespace {

constexpr auto kUriKey = "Thumb::URI";
constexpr auto kMTimeKey = "Thumb::MTime";

// The cache holds PNGs only; nothing else written there is decoded.
const PictureDecoder::Limits &cachedPicture()
{
    // Built on first use; C++ makes this initialization thread-safe, which callers on worker
    // threads rely on.
    static const PictureDecoder::Limits limits = [] {
        PictureDecoder::Limits png;
        png.onlyFormat = "png";
        return png;
    }();
    return limits;
}

std::optional<qint64> modifiedSeconds(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    // Whole seconds only: the stamp holds them as decimal text, and matches() compares that text
    // exactly.
    return qint64(st.st_mtim.tv_sec);
}

// The file's URI and time as the cache stores them; nothing when the file is gone.
struct Stamp
{
    QString uri;
    QString mtime;
};

std::optional<Stamp> stampOf(const QString &path)
{
    const std::optional<qint64> modified = modifiedSeconds(path);
    if (!modified)
        return std::nullopt;
    return Stamp {QString::fromLatin1(uriOf(path)), QString::number(*modified)};
}

bool matches(const QImage &image, const Stamp &stamp)
{
    return !image.isNull() && image.text(QString::fromLatin1(kUriKey)) == stamp.uri
        && image.text(QString::fromLatin1(kMTimeKey)) == stamp.mtime;
}

QString md5Name(const QString &path)
{
    return QString::fromLatin1(QCryptographicHash::hash(uriOf(path), QCryptographicHash::Md5).toHex())
        + QStringLiteral(".png");
}

// Written aside and renamed into place, private to the user, as the cache's readers expect.
bool store(QImage image, const QString &target, const Stamp &stamp)
{
    // The folder has to exist first, because QSaveFile creates its temporary file beside the
    // target.
    if (!Paths::ensurePrivateDir(QFileInfo(target).absolutePath()))
        return false;
    image.setText(QString::fromLatin1(kUriKey), stamp.uri);
    image.setText(QString::fromLatin1(kMTimeKey), stamp.mtime);
    image.setText(QStringLiteral("Software"), QStringLiteral("Quillbeam"));
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // If encoding fails, commit() is not reached and QSaveFile discards the temporary file,
    // leaving an earlier thumbnail in place.
    return image.save(&file, "PNG") && file.commit();
}

QString sizeFolder(int boxPx)
{
    return boxPx <= kNormalPx ? QStringLiteral("normal") : QStringLiteral("large");
}

int shorterSide(const QSize &size)
{
    return qMin(size.width(), size.height());
}

} // namespace

QString folder()
{
    return Paths::cacheHome() + QStringLiteral("/thumbnails");
}

QByteArray uriOf(const QString &path)
{
    // absoluteFilePath() does not resolve symbolic links, so a file reached through a link has a
    // URI, and thus a cache entry, of its own.
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
}

QString thumbnailPath(const QString &path, int boxPx)
{
    return folder() + QLatin1Char('/') + sizeFolder(boxPx) + QLatin1Char('/') + md5Name(path);
}

QImage shorterSideAtMost(const QImage &image, int px)
{
    if (image.isNull() || shorterSide(image.size()) <= px)
        return image;
    // The inner scaled() works out the size that just covers px by px: 400×200 with px 100 becomes
    // 200×100, so the shorter side lands on px.
    return image.scaled(
        image.size().scaled(px, px, Qt::KeepAspectRatioByExpanding), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QString failurePath(const QString &path)
{
    return folder() + QStringLiteral("/fail/quillbeam/") + md5Name(path);
}

std::optional<QImage> read(const QString &path, int px)
{
    const std::optional<Stamp> stamp = stampOf(path);
    if (!stamp)
        return std::nullopt;
    for (const int box : {kNormalPx, kLargePx}) {
        const QImage image = PictureDecoder::imageFile(thumbnailPath(path, box), cachedPicture());
        // A missing or undecodable thumbnail arrives as a null image and is passed over like an
        // outdated one.
        if (!matches(image, *stamp))
            continue;
        // A smaller one is sharp enough when it reaches the size asked for, or when the picture
        // itself was smaller than the box; the large one is the best the cache has.
        const bool whole = qMax(image.width(), image.height()) < box;
        // For px 100 and a 1000×500 picture, the normal thumbnail is 128×64: too small and not
        // whole, so the 256×128 one is read and returned as 200×100. A 90×60 picture fits inside
        // the normal box, so that copy is returned at once.
        if (box < kLargePx && shorterSide(image.size()) < px && !whole)
            continue;
        return shorterSideAtMost(image, px);
    }
    return std::nullopt;
}

bool write(const QString &path, const QImage &picture)
{
    // Taken once before scaling, so both sizes carry the same time and both stop matching when the
    // file's time changes.
    const std::optional<Stamp> stamp = stampOf(path);
    if (!stamp || picture.isNull())
        return false;
    bool ok = true;
    for (const int box : {kNormalPx, kLargePx}) {
        const QImage thumbnail = picture.width() > box || picture.height() > box
            ? picture.scaled(box, box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : picture;
        // store() stands before ok so that the second size is still written after the first has
        // failed.
        ok = store(thumbnail, thumbnailPath(path, box), *stamp) && ok;
    }
    return ok;
}

bool writeFailure(const QString &path)
{
    const std::optional<Stamp> stamp = stampOf(path);
    if (!stamp)
        return false;
    // The pixel carries no meaning; hasFailed() needs only an image that decodes and whose texts
    // match.
    QImage mark(1, 1, QImage::Format_ARGB32);
    mark.fill(Qt::transparent);
    return store(mark, failurePath(path), *stamp);
}

bool hasFailed(const QString &path)
{
    const std::optional<Stamp> stamp = stampOf(path);
    if (!stamp)
        return false;
    return matches(PictureDecoder::imageFile(failurePath(path), cachedPicture()), *stamp);
}

} // namespace ThumbnailCache
