#include "services/DropReader.h"

#include "core/BackgroundJobs.h"
#include "core/IcuFormat.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/PictureDecoder.h"
#include "core/WallClock.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "services/FileNames.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPointer>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace DropReader {
namespace {

struct ImageType
{
    QStringList mimeTypes;
    const char *extension; // fixed: the MIME database would say jpg and tif
};

const QList<ImageType> &imageTypes()
{
    static const QList<ImageType> types {
        {{QStringLiteral("image/png")}, "png"},
        {{QStringLiteral("image/jpeg")}, "jpeg"},
        {{QStringLiteral("image/tiff")}, "tiff"},
        {{QStringLiteral("image/heic"), QStringLiteral("image/heif")}, "heic"},
        {{QStringLiteral("image/gif")}, "gif"},
        {{QStringLiteral("application/pdf")}, "pdf"},
    };
    return types;
}

// Another program's image comes as bytes of an image type, decoded here under the picture
// decoder's limits (Qt's own decoding of them has none); only one of ours is an image object.
QImage droppedImage(const QMimeData &mime)
{
    bool offered = false;
    for (const QString &format : mime.formats()) {
        if (!format.startsWith(QLatin1String("image/")))
            continue;
        offered = true;
        const QByteArray bytes = mime.data(format);
        // A drawing's cost follows what it draws: never drawn here, where the drop waits.
        if (PictureDecoder::isDrawn(PictureDecoder::formatOf(bytes)))
            continue;
        const QImage image = PictureDecoder::image(bytes);
        if (!image.isNull())
            return image;
    }
    return offered || !mime.hasImage() ? QImage() : qvariant_cast<QImage>(mime.imageData());
}

QList<QUrl> existingFiles(const QMimeData &mime)
{
    QList<QUrl> files;
    // By the file system's bytes: a name that is not UTF-8 names its file only so.
    for (const QUrl &url : mime.urls()) {
        struct stat info
        {
        };
        if (url.isLocalFile() && ::stat(FileNames::localPath(url).constData(), &info) == 0)
            files << url;
    }
    return files;
}

// On X11 a browser names a dragged image only through the page address it carries.
QString suggestedName(const QMimeData &mime)
{
    for (const QUrl &url : mime.urls()) {
        if (!url.isLocalFile() && !url.fileName().isEmpty())
            return url.fileName();
    }
    const QByteArray moz = mime.data(QStringLiteral("text/x-moz-url"));
    if (!moz.isEmpty()) {
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(moz.constData()), moz.size() / 2);
        return QUrl(text.section(QLatin1Char('\n'), 0, 0).trimmed()).fileName();
    }
    return {};
}

bool namesAType(const QString &extension)
{
    return !QMimeDatabase()
                .mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension)
                .isDefault();
}

QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    return writer.write(image) ? bytes : QByteArray();
}

bool writeAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t put = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += put;
    }
    return true;
}

} // namespace

bool accepts(const QMimeData &mime)
{
    if (mime.hasImage())
        return true;
    for (const QUrl &url : mime.urls()) {
        if (url.isLocalFile())
            return true;
    }
    for (const ImageType &type : imageTypes()) {
        for (const QString &name : type.mimeTypes) {
            if (mime.hasFormat(name))
                return true;
        }
    }
    return false;
}

bool accepts(const QDropEvent &drag)
{
    const QMimeData *mime = drag.mimeData();
    if (!mime)
        return false;
    if (drag.source() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return accepts(*mime);
    // Types only: whether the offered addresses name files that exist is known after the drop.
    if (mime->hasImage() || mime->hasFormat(QStringLiteral("text/uri-list")))
        return true;
    for (const ImageType &type : imageTypes()) {
        for (const QString &name : type.mimeTypes) {
            if (mime->hasFormat(name))
                return true;
        }
    }
    return false;
}

void readAsync(const QDropEvent &drop, QWindow *window, QObject *context, std::function<void(const Payload &)> done)
{
    const QMimeData *mime = drop.mimeData();
    if (!mime)
        return done({});
    // A drag of ours, or on a platform that is not the X server's: the data is here already.
    if (drop.source() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return done(read(*mime));
    // Bytes of named types only (an image object is a drag of ours); the page address names an image.
    QStringList types = accepted();
    types.removeAll(QStringLiteral("application/x-qt-image"));
    types << QStringLiteral("text/x-moz-url");
    Platform::shared().get<Pasteboard>().readDrop(
        drop, window, types, context, [done](const QHash<QString, QByteArray> &data) {
            // The source refused, went, or kept silent past the reading's deadline.
            if (data.isEmpty())
                Log::trace(QStringLiteral("drop: the source handed nothing over"));
            QMimeData arrived;
            for (auto it = data.cbegin(); it != data.cend(); ++it)
                arrived.setData(it.key(), it.value());
            done(read(arrived));
        });
}

QStringList accepted()
{
    QStringList types {QStringLiteral("text/uri-list")};
    for (const ImageType &type : imageTypes())
        types << type.mimeTypes;
    types << QStringLiteral("application/x-qt-image");
    return types;
}

Payload read(const QMimeData &mime)
{
    Payload payload;
    payload.files = existingFiles(mime);
    Log::trace(
        QStringLiteral("drop: %1 file(s) in %2").arg(payload.files.size()).arg(mime.formats().join(QLatin1Char(' '))));
    if (!payload.files.isEmpty())
        return payload;
    for (const ImageType &type : imageTypes()) {
        for (const QString &name : type.mimeTypes) {
            const QByteArray data = mime.hasFormat(name) ? mime.data(name) : QByteArray();
            if (!data.isEmpty() && payload.data.isEmpty()) {
                payload.data = data;
                payload.extension = QString::fromLatin1(type.extension);
            }
        }
        if (!payload.data.isEmpty())
            break;
    }
    if (payload.data.isEmpty())
        payload.image = droppedImage(mime);
    payload.suggestedName = suggestedName(mime);
    payload.defaultName = QStringLiteral("Screenshot ")
        + IcuFormat::date(WallClock::current(), QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss"));
    if (!payload.isEmpty())
        payload.scratch = scratchDirectory();
    return payload;
}

QList<QUrl> fileUrls(const Payload &payload, QStringList *failures)
{
    if (!payload.files.isEmpty())
        return payload.files;
    const QByteArray data = payload.data.isEmpty() && !payload.image.isNull() ? pngOf(payload.image) : payload.data;
    if (data.isEmpty())
        return {};
    const QString extension = payload.data.isEmpty() ? QStringLiteral("png") : payload.extension;

    // A suggested name's own extension goes only when it names a type ("photo.jpeg" → "photo").
    const QString name = FileNames::plain(payload.suggestedName);
    const QString own = FileNames::extension(name).toLower();
    QString stem = !own.isEmpty() && namesAType(own) ? FileNames::stem(name) : name;
    if (stem.isEmpty())
        stem = FileNames::plain(payload.defaultName);
    stem = FileNames::plain(stem + QLatin1Char('.') + extension); // keeps the byte limit
    stem.chop(extension.size() + 1);

    const auto fail = [&](const QString &reason) {
        const QString line = QStringLiteral("could not write a dropped image — %1").arg(reason);
        if (failures)
            *failures << line;
        else
            Log::failure(line);
        return QList<QUrl>();
    };
    const QString &scratch = payload.scratch;
    if (scratch.isEmpty())
        return fail(QStringLiteral("there is no private temporary folder"));
    // A fresh private subfolder per drop: two drops with the same name never meet.
    QByteArray folder = QFile::encodeName(scratch + QStringLiteral("/drop-XXXXXX"));
    if (!::mkdtemp(folder.data()))
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    int fd = -1;
    QString error;
    const QString path
        = FileNames::claim(QFile::decodeName(folder), stem + QLatin1Char('.') + extension, false, &fd, &error);
    if (path.isEmpty())
        return fail(error);
    const bool written = writeAll(fd, data);
    const int writeErrno = errno;
    ::close(fd);
    if (!written) {
        ::unlink(QFile::encodeName(path).constData());
        return fail(QString::fromLocal8Bit(std::strerror(writeErrno)));
    }
    return {QUrl::fromLocalFile(path)};
}

void fileUrlsAsync(const Payload &payload, QObject *context, std::function<void(const QList<QUrl> &)> done)
{
    // The pointer is only read on the main thread, where the context lives.
    const QPointer<QObject> guard(context);
    BackgroundJobs::start([payload, guard, done = std::move(done)] {
        QStringList failures;
        const QList<QUrl> urls = fileUrls(payload, &failures);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done, urls, failures] {
                for (const QString &line : failures)
                    Log::failure(line);
                if (guard)
                    done(urls);
            },
            Qt::QueuedConnection);
    });
}

QString scratchPath()
{
    const QString temporary = Paths::temporaryDir();
    return temporary.isEmpty() ? QString() : temporary + QStringLiteral("/Quillbeam-drops");
}

QString scratchDirectory()
{
    const QString path = scratchPath();
    if (path.isEmpty() || !Paths::ensurePrivateDir(path))
        return {};
    return path;
}

} // namespace DropReader
