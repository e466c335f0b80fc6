#include "core/PictureDecoder.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace PictureDecoder {

// Formats with a decoder worth trusting here; the rest of Qt's plugins (TGA, MNG, PBM, …)
// read files from outside that nobody drops on a tray.
const QList<QByteArray> &formats()
{
    static const QList<QByteArray> kFormats {"png", "jpeg", "gif", "bmp", "webp", "tiff", "ico", "svg", "svgz", "xpm"};
    return kFormats;
}

namespace {

bool isReadHere(const QByteArray &format)
{
    return formats().contains(format);
}

// Real pictures carry a few thousand at most (one per 8 KiB of pixels from most encoders).
constexpr int kMaxPngChunks = 100000;

// libpng allocates what a chunk's length claims before it finds the file ending (one of
// 1.5 GB for a cut text chunk), so a chunk must lie wholly inside the bytes, and IEND come.
bool pngChunksFit(QIODevice &device)
{
    const qint64 size = device.size();
    qint64 at = 8;
    for (int chunks = 0; chunks < kMaxPngChunks; ++chunks) {
        char header[8];
        if (!device.seek(at) || device.read(header, 8) != 8)
            return false;
        const quint32 length = qFromBigEndian<quint32>(header);
        if (length > 0x7fffffffu || at + 12 + qint64(length) > size)
            return false;
        if (QByteArrayView(header + 4, 4) == "IEND")
            return true;
        at += 12 + qint64(length);
    }
    return false;
}

constexpr int kMaxJpegMarkers = 10000;

// Whether a JPEG's frame is progressive (SOF2, 6, 10, 14); nothing when no frame header comes
// before the first scan. Markers up to the frame header: length-prefixed segments, standalone
// markers, fill bytes.
std::optional<bool> jpegIsProgressive(QIODevice &device)
{
    qint64 at = 2;
    for (int markers = 0; markers < kMaxJpegMarkers; ++markers) {
        uchar head[4];
        if (!device.seek(at) || device.read(reinterpret_cast<char *>(head), 2) != 2 || head[0] != 0xff)
            return std::nullopt;
        const uchar marker = head[1];
        if (marker == 0xff) {
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) {
            at += 2;
            continue;
        }
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
            return marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
        if (marker == 0xda || marker == 0xd9 || device.read(reinterpret_cast<char *>(head + 2), 2) != 2)
            return std::nullopt;
        at += 2 + qFromBigEndian<quint16>(head + 2);
    }
    return std::nullopt;
}

QByteArray formatOfDevice(QIODevice &device)
{
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    return reader.canRead() && isReadHere(reader.format()) ? reader.format() : QByteArray();
}

// A regular file only, opened without waiting: a FIFO or device is no picture.
bool openRegular(const QString &path, QFile &file)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

Decoded decodeDevice(QIODevice &device, const Limits &limits)
{
    Decoded out;
    QImageReader::setAllocationLimit(kAllocationLimitMb);
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(limits.autoTransform);
    if (!reader.canRead() || !isReadHere(reader.format())
        || (!limits.onlyFormat.isEmpty() && reader.format() != limits.onlyFormat))
        return out;
    out.outcome = Outcome::Refused;
    if (device.size() > limits.maxBytes)
        return out;
    bool progressive = false;
    if (reader.format() == "png") {
        const bool fits = pngChunksFit(device);
        if (!device.seek(0) || !fits)
            return out;
    } else if (reader.format() == "jpeg") {
        const std::optional<bool> isProgressive = jpegIsProgressive(device);
        if (!device.seek(0) || !isProgressive)
            return out;
        progressive = *isProgressive;
    }
    const QSize size = reader.size(); // from the header, before any pixel is decoded
    const bool scaledRead = limits.fitPx > 0 && reader.supportsOption(QImageIOHandler::ScaledSize);
    const qint64 maxPixels = progressive ? qMin(limits.maxPixels, kMaxProgressivePixels)
        : scaledRead                     ? limits.maxScaledPixels
                                         : limits.maxPixels;
    if (!size.isValid() || qint64(size.width()) * size.height() > maxPixels)
        return out;
    if (limits.fitPx > 0 && qMax(size.width(), size.height()) > limits.fitPx)
        reader.setScaledSize(size.scaled(limits.fitPx, limits.fitPx, Qt::KeepAspectRatio));
    out.image = reader.read();
    out.outcome = out.image.isNull() ? Outcome::Damaged : Outcome::Decoded;
    return out;
}

} // namespace

Decoded decode(const QByteArray &bytes, const Limits &limits)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    return decodeDevice(buffer, limits);
}

Decoded decodeFile(const QString &path, const Limits &limits)
{
    // Never waits on a FIFO, and follows what a link points at as any reader would.
    QFile file;
    if (!openRegular(path, file))
        return {};
    return decodeDevice(file, limits);
}

QByteArray formatOf(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    return buffer.open(QIODevice::ReadOnly) ? formatOfDevice(buffer) : QByteArray();
}

QByteArray formatOfFile(const QString &path)
{
    QFile file;
    return openRegular(path, file) ? formatOfDevice(file) : QByteArray();
}

bool isDrawn(const QByteArray &format)
{
    return format == "svg" || format == "svgz";
}

} // namespace PictureDecoder
