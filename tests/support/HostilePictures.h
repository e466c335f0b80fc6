// Pictures made to cost a decoder time and memory: headers claiming huge dimensions, chunks
// longer than their file, cut files and a decompression bomb. Shared by the decoder's tests,
// its benchmark and the seeds of its fuzz target. Needs zlib.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QtEndian>
#include <optional>
#include <zlib.h>

namespace HostilePictures {

// Found by fuzzing the thumbnail cache: a 16 × 10 palette PNG whose second text chunk is cut
// and followed by a length of 1.5 GB, which libpng allocated whole.
inline QByteArray cutTextChunkPng()
{
    return QByteArray::fromHex(
        "89504e470d0a1a0a0000000d49484452000000100000000a010300000087704cdf0000000467414d410000b18f"
        "0bfc6105000000206348524d00007a26000080840000fa00000080e8000075300000ea6000003a98000017709c"
        "ba513c00000006504c5445ff0000ffffff411d341100000001624b474401ff022dde0000000774494d4507ea0c"
        "0f0308241004b7930000000b4944415408d76360c00700001e00016e8547325d00002574455874646174653a63"
        "726561746500323032362d31322d31355430333a30383a33362b30303a3030d103097300000025744558746461"
        "74653a6d6f6469667900323032362d31322d3135546d702f706963747572652e706e673a0987d9000000004945"
        "4e44ae426082");
}

inline QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Noise, so that nothing compresses it away.
inline QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            image.setPixel(x, y, seed >> 8);
        }
    }
    return image;
}

inline QByteArray pngChunk(const char type[4], const QByteArray &data, std::optional<quint32> claimedLength = {})
{
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(claimedLength.value_or(quint32(data.size())), chunk.data());
    chunk += QByteArray(type, 4) + data;
    QByteArray crc(4, '\0');
    const QByteArray covered = chunk.mid(4);
    qToBigEndian<quint32>(
        quint32(crc32(0, reinterpret_cast<const Bytef *>(covered.constData()), uInt(covered.size()))), crc.data());
    return chunk + crc;
}

// 8-bit greyscale (1-bit when `bits` is 1) of the given size.
inline QByteArray pngHeader(quint32 width, quint32 height, char bits = 8)
{
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(width, ihdr.data());
    qToBigEndian<quint32>(height, ihdr.data() + 4);
    ihdr[8] = bits;
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr);
}

// Rows of zeros (filter byte included) deflated a slice at a time: megabytes of pixels in kilobytes.
inline QByteArray deflatedZeros(qint64 bytes)
{
    z_stream stream {};
    deflateInit(&stream, 9);
    static const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    char buffer[1 << 16];
    for (qint64 left = bytes;;) {
        const qint64 slice = qMin<qint64>(left, zeros.size());
        left -= slice;
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        stream.avail_in = uInt(slice);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int status = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            status = deflate(&stream, flush);
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
        if (status == Z_STREAM_END)
            break;
    }
    deflateEnd(&stream);
    return out;
}

struct Case
{
    const char *name;
    QByteArray bytes;
};

// Every one of these must be refused: a null image, in milliseconds and a few megabytes.
inline QList<Case> all()
{
    const QByteArray iend = pngChunk("IEND", {});
    const QByteArray smallPng = encoded(noise(16, 16), "PNG");
    const QByteArray beforeEnd = smallPng.left(smallPng.size() - 12);

    QByteArray jpeg = encoded(noise(16, 16), "JPEG");
    const qsizetype sof = jpeg.indexOf("\xff\xc0");
    qToBigEndian<quint16>(65000, jpeg.data() + sof + 5); // height, then width
    qToBigEndian<quint16>(65000, jpeg.data() + sof + 7);

    // Within the pixel limits, but libjpeg would hold 48 MB of coefficients for it.
    QByteArray progressive;
    {
        QBuffer buffer(&progressive);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        writer.write(noise(16, 16));
    }
    const qsizetype sof2 = progressive.indexOf("\xff\xc2");
    qToBigEndian<quint16>(4000, progressive.data() + sof2 + 5);
    qToBigEndian<quint16>(4000, progressive.data() + sof2 + 7);

    QByteArray bmp = encoded(noise(16, 16), "BMP");
    qToLittleEndian<qint32>(100000, bmp.data() + 18);
    qToLittleEndian<qint32>(100000, bmp.data() + 22);

    // Logical screen and image 65535 × 65535, two colours, a few LZW codes.
    const QByteArray gif
        = QByteArray::fromHex("474946383961ffffffff800000000000ffffff2c00000000ffffffff0002024c01003b");

    QByteArray tooLong = smallPng;
    tooLong.append(QByteArray(4 * 1024 * 1024, '\0'));

    return {
        {"the cut text chunk", cutTextChunkPng()},
        {"a PNG header of 30000 x 30000", pngHeader(30000, 30000) + pngChunk("IDAT", deflatedZeros(30001)) + iend},
        {"a PNG of 30000 x 30000 zeros",
            pngHeader(30000, 30000, 1) + pngChunk("IDAT", deflatedZeros(30000LL * 3751)) + iend},
        {"a PNG chunk of 2 GB in a small file", beforeEnd + pngChunk("tEXt", "Comment\0x", 0x7ffffff0u) + iend},
        {"a PNG chunk length past 31 bits", beforeEnd + pngChunk("zTXt", "x", 0xfffffff0u) + iend},
        {"a PNG cut in its pixels", encoded(noise(64, 64), "PNG").left(2000)},
        {"a PNG without its end", beforeEnd},
        {"a JPEG header of 65000 x 65000", jpeg},
        {"a progressive JPEG of 4000 x 4000", progressive},
        {"a GIF of 65535 x 65535", gif},
        {"a BMP header of 100000 x 100000", bmp},
        {"a PNG beyond the byte cap", tooLong},
    };
}

} // namespace HostilePictures
