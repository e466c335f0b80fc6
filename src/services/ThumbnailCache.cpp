#include "services/ThumbnailCache.h"

#include "core/Paths.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <QUrl>
#include <sys/stat.h>

namespace ThumbnailCache {

namespace {

constexpr auto kUriKey = "Thumb::URI";
constexpr auto kMTimeKey = "Thumb::MTime";

std::optional<qint64> modifiedSeconds(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return qint64(st.st_mtim.tv_sec);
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
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
}

QString thumbnailPath(const QString &path, int boxPx)
{
    const QByteArray name = QCryptographicHash::hash(uriOf(path), QCryptographicHash::Md5).toHex();
    return folder() + QLatin1Char('/') + sizeFolder(boxPx) + QLatin1Char('/') + QString::fromLatin1(name)
        + QStringLiteral(".png");
}

QImage shorterSideAtMost(const QImage &image, int px)
{
    if (image.isNull() || shorterSide(image.size()) <= px)
        return image;
    return image.scaled(image.size().scaled(px, px, Qt::KeepAspectRatioByExpanding), Qt::IgnoreAspectRatio,
        Qt::SmoothTransformation);
}

std::optional<QImage> read(const QString &path, int px)
{
    const std::optional<qint64> modified = modifiedSeconds(path);
    if (!modified)
        return std::nullopt;
    const QString uri = QString::fromLatin1(uriOf(path));
    const QString mtime = QString::number(*modified);
    for (const int box : {kNormalPx, kLargePx}) {
        QImageReader reader(thumbnailPath(path, box), "png");
        const QImage image = reader.read();
        if (image.isNull() || image.text(QString::fromLatin1(kUriKey)) != uri
            || image.text(QString::fromLatin1(kMTimeKey)) != mtime)
            continue;
        // A smaller one is sharp enough when it reaches the size asked for, or when the picture
        // itself was smaller than the box; the large one is the best the cache has.
        const bool whole = qMax(image.width(), image.height()) < box;
        if (box < kLargePx && shorterSide(image.size()) < px && !whole)
            continue;
        return shorterSideAtMost(image, px);
    }
    return std::nullopt;
}

bool write(const QString &path, const QImage &picture)
{
    const std::optional<qint64> modified = modifiedSeconds(path);
    if (!modified || picture.isNull())
        return false;
    const QString uri = QString::fromLatin1(uriOf(path));
    bool ok = true;
    for (const int box : {kNormalPx, kLargePx}) {
        const QString target = thumbnailPath(path, box);
        if (!Paths::ensurePrivateDir(QFileInfo(target).absolutePath())) {
            ok = false;
            continue;
        }
        QImage thumbnail = picture.width() > box || picture.height() > box
            ? picture.scaled(box, box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : picture;
        thumbnail.setText(QString::fromLatin1(kUriKey), uri);
        thumbnail.setText(QString::fromLatin1(kMTimeKey), QString::number(*modified));
        thumbnail.setText(QStringLiteral("Software"), QStringLiteral("Quillbeam"));
        // Written aside and renamed into place, private to the user, as the cache's readers expect.
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly)) {
            ok = false;
            continue;
        }
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ok = thumbnail.save(&file, "PNG") && file.commit() && ok;
    }
    return ok;
}

} // namespace ThumbnailCache
