// The one way pictures from outside (files, thumbnails, artwork, logos) are decoded: only
// common formats, under a byte cap, with the dimensions checked from the header before any
// pixel is read, and under Qt's allocation limit. A PNG is walked chunk by chunk first: a
// chunk claiming more bytes than the file holds would have libpng allocate that much.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

namespace PictureDecoder {

// Compressed bytes read at most (a download's cap as well).
inline constexpr qint64 kMaxBytes = 4 * 1024 * 1024;
// A few kilobytes of compressed data could otherwise ask for gigabytes.
inline constexpr qint64 kMaxPixels = 4096 * 4096;
// libjpeg holds the coefficients of a whole progressive JPEG (2 bytes a sample), however small
// it is read, and the allocation limit does not see them: 30–60 MB at this size.
inline constexpr qint64 kMaxProgressivePixels = 3072 * 3072;
// What QImageReader may allocate for one image: a picture of kMaxPixels in 32 bits.
inline constexpr int kAllocationLimitMb = 64;

// The formats read at all, as Qt names them ("png", "svgz"); the package depends on their decoders.
const QList<QByteArray> &formats();

struct Limits
{
    qint64 maxBytes = kMaxBytes;
    qint64 maxPixels = kMaxPixels;
    // When above 0 the picture comes out fitted in a square of this side (never enlarged);
    // formats that decode at a smaller size (JPEG, SVG) may then be up to `maxScaledPixels`,
    // except a progressive JPEG.
    int fitPx = 0;
    qint64 maxScaledPixels = kMaxPixels;
    // Turns the picture as its EXIF orientation says.
    bool autoTransform = false;
    // When set, the one format taken (as Qt names it, "png"); anything else is no picture.
    QByteArray onlyFormat {};
};

enum class Outcome {
    NotAPicture, // not in a format read here, or no regular file
    Refused, // beyond a limit, or its structure is: never handed to the decoder
    Damaged, // the decoder gave up
    Decoded,
};

struct Decoded
{
    QImage image;
    Outcome outcome = Outcome::NotAPicture;
    // A null image of a recognised picture is a damaged or refused one, not something else.
    bool recognised() const { return outcome != Outcome::NotAPicture; }
};

// Bytes held in memory; a picture longer than `maxBytes` is refused.
[[nodiscard]] Decoded decode(const QByteArray &bytes, const Limits &limits = {});
// A regular file only, opened without waiting (a FIFO or device is no picture); a picture
// larger than `maxBytes` is refused unread.
[[nodiscard]] Decoded decodeFile(const QString &path, const Limits &limits = {});

// The format the content shows, as Qt names it ("png", "svg"), when it is one read here;
// empty for anything else. A file as decodeFile() opens it.
[[nodiscard]] QByteArray formatOf(const QByteArray &bytes);
[[nodiscard]] QByteArray formatOfFile(const QString &path);
// Formats whose cost follows what the picture draws, not its size (SVG): no header bounds it,
// and its decoder cannot be stopped once it runs. Such a picture from outside is decoded
// where it can be stopped (IsolatedDecoder), never on a thread the program needs.
[[nodiscard]] bool isDrawn(const QByteArray &format);

// The image alone, for callers that need not tell a damaged picture from something else.
[[nodiscard]] inline QImage image(const QByteArray &bytes, const Limits &limits = {})
{
    return decode(bytes, limits).image;
}
[[nodiscard]] inline QImage imageFile(const QString &path, const Limits &limits = {})
{
    return decodeFile(path, limits).image;
}

} // namespace PictureDecoder
