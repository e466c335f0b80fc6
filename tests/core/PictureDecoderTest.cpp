// The decoder of pictures from outside: hostile pictures are refused before they cost anything,
// ordinary ones decode (fitted when asked, their text kept), and files are read only when they
// are regular files within the cap.
#include "core/PictureDecoder.h"
#include "support/HostilePictures.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

QString written(const QTemporaryDir &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

PictureDecoder::Limits thumbnailLimits()
{
    PictureDecoder::Limits limits;
    limits.fitPx = 256;
    limits.maxScaledPixels = 8192 * 8192;
    return limits;
}

} // namespace

// Refused means never handed to Qt's decoder, which is where the time and memory would go
// (1.5 GB for the cut text chunk): the benchmark measures each at under a millisecond.
TEST(PictureDecoder, RefusesEveryHostilePictureBeforeDecodingFromBytesAndFiles)
{
    using PictureDecoder::Outcome;
    QTemporaryDir folder;
    for (const HostilePictures::Case &c : HostilePictures::all()) {
        SCOPED_TRACE(c.name);
        const PictureDecoder::Decoded fromBytes = PictureDecoder::decode(c.bytes);
        EXPECT_EQ(fromBytes.outcome, Outcome::Refused);
        EXPECT_TRUE(fromBytes.image.isNull());
        const QString path = written(folder, QStringLiteral("hostile"), c.bytes);
        EXPECT_EQ(PictureDecoder::decodeFile(path).outcome, Outcome::Refused);
        EXPECT_EQ(PictureDecoder::decodeFile(path, thumbnailLimits()).outcome, Outcome::Refused) << "fitted";
    }
}

TEST(PictureDecoder, TellsADamagedPictureFromSomethingElse)
{
    using PictureDecoder::Outcome;
    // Whole chunks, but the pixel data is no zlib stream: the decoder itself gives up.
    const QByteArray damaged = HostilePictures::pngHeader(4, 4) + HostilePictures::pngChunk("IDAT", "not zlib")
        + HostilePictures::pngChunk("IEND", {});
    EXPECT_EQ(PictureDecoder::decode(damaged).outcome, Outcome::Damaged);
    EXPECT_TRUE(PictureDecoder::decode(damaged).image.isNull());
    EXPECT_FALSE(PictureDecoder::decode("plain text, no picture").recognised());
    EXPECT_FALSE(PictureDecoder::decode({}).recognised());
    PictureDecoder::Limits onlyPng;
    onlyPng.onlyFormat = "png";
    EXPECT_FALSE(
        PictureDecoder::decode(HostilePictures::encoded(HostilePictures::noise(8, 8), "BMP"), onlyPng).recognised());
    // Formats whose readers are not trusted with files from outside are no pictures here.
    EXPECT_FALSE(PictureDecoder::decode(HostilePictures::encoded(HostilePictures::noise(8, 8), "PPM")).recognised());
}

TEST(PictureDecoder, DecodesOrdinaryPicturesFittedWhenAskedWithTheirText)
{
    QImage tagged = HostilePictures::noise(90, 60);
    tagged.setText(QStringLiteral("Thumb::URI"), QStringLiteral("file:///home/a/b.png"));
    const QByteArray gif
        = QByteArray::fromHex("47494638396101000100800000000000ffffff2c00000000010001000002024401003b");
    QByteArray progressive;
    {
        QBuffer buffer(&progressive);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        writer.write(HostilePictures::noise(40, 20));
    }
    struct Case
    {
        const char *name;
        QByteArray bytes;
        int fitPx;
        QSize size;
    };
    const QList<Case> cases {
        {"PNG", HostilePictures::encoded(tagged, "PNG"), 0, QSize(90, 60)},
        {"PNG fitted", HostilePictures::encoded(tagged, "PNG"), 30, QSize(30, 20)},
        {"JPEG fitted", HostilePictures::encoded(HostilePictures::noise(600, 300), "JPEG"), 100, QSize(100, 50)},
        {"progressive JPEG", progressive, 0, QSize(40, 20)},
        {"BMP", HostilePictures::encoded(HostilePictures::noise(20, 10), "BMP"), 0, QSize(20, 10)},
        {"GIF", gif, 0, QSize(1, 1)},
    };
    QTemporaryDir folder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PictureDecoder::Limits limits;
        limits.fitPx = c.fitPx;
        const PictureDecoder::Decoded decoded = PictureDecoder::decode(c.bytes, limits);
        EXPECT_EQ(decoded.outcome, PictureDecoder::Outcome::Decoded);
        EXPECT_EQ(decoded.image.size(), c.size);
        EXPECT_EQ(
            PictureDecoder::imageFile(written(folder, QStringLiteral("picture"), c.bytes), limits).size(), c.size);
    }
    EXPECT_EQ(PictureDecoder::image(HostilePictures::encoded(tagged, "PNG")).text(QStringLiteral("Thumb::URI")),
        QStringLiteral("file:///home/a/b.png"));
}

TEST(PictureDecoder, ReadsRegularFilesWithinTheCapOnlyAndNeverWaits)
{
    QTemporaryDir folder;
    const QByteArray png = HostilePictures::encoded(HostilePictures::noise(16, 16), "PNG");
    const QString picture = written(folder, QStringLiteral("picture.png"), png);
    PictureDecoder::Limits tight;
    tight.maxBytes = png.size() - 1;
    EXPECT_FALSE(PictureDecoder::imageFile(picture).isNull());
    EXPECT_TRUE(PictureDecoder::imageFile(picture, tight).isNull()) << "a byte over the cap";
    EXPECT_TRUE(PictureDecoder::image(png, tight).isNull()) << "a byte over the cap";

    // A FIFO nobody writes to would hold an ordinary open() for ever.
    const QString fifo = folder.filePath(QStringLiteral("fifo.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = folder.filePath(QStringLiteral("zero.png"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), link));
    for (const QString &path : {fifo, link, folder.path(), folder.filePath(QStringLiteral("missing.png"))}) {
        SCOPED_TRACE(path.toStdString());
        const PictureDecoder::Decoded decoded = PictureDecoder::decodeFile(path);
        EXPECT_TRUE(decoded.image.isNull());
        EXPECT_FALSE(decoded.recognised());
    }
}
