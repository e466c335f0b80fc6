// The real program under a private X server with the real media bridge and the fake MPRIS
// player: covers of the largest size a picture may have, switched as fast as the program
// answers, keep the main thread answering promptly; and a track whose cover comes inline as
// a data: address of a megabyte or more is shown, with its cover when it is within the
// bridge's cap and without when it is over.
#include "DebugAnswer.h"
#include "MusicCoverProgram.h"
#include "support/FakeMprisPlayer.h"

#include <QBuffer>
#include <QPainter>
#include <QRandomGenerator>
#include <QUrl>
#include <cmath>

namespace {

using MusicLargeCoverProgram = MusicCoverProgram;

QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// 4096 × 4096 pixels, the most a picture may have, in bands of one colour each that compress
// to little: decoding it whole still means inflating and filtering 64 MB.
QByteArray largestCover(QColor colour)
{
    QImage image(4096, 4096, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    for (int y = 0; y < image.height(); y += 512)
        painter.fillRect(0, y, image.width(), 128, colour.darker(150));
    return pngOf(image);
}

// A picture of about `bytes` bytes: noise, which does not compress.
QByteArray noisyPng(qint64 bytes)
{
    const int side = int(std::sqrt(double(bytes) / 3.0)) + 1;
    QImage image(side, side, QImage::Format_RGB888);
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < side * 3; ++x)
            line[x] = uchar(random.bounded(256));
    }
    return pngOf(image);
}

QString dataAddress(const QByteArray &png)
{
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

} // namespace

TEST_F(MusicLargeCoverProgram, SwitchingTheLargestCoversKeepsTheMainThreadAnswering)
{
    ASSERT_TRUE(scratch.isValid());
    const QString covers[] = {writeCover(QStringLiteral("red.png"), largestCover(QColor(200, 40, 40))),
        writeCover(QStringLiteral("green.png"), largestCover(QColor(40, 200, 70)))};
    FakeMprisPlayer player(bus.address(), QStringLiteral("org.mpris.MediaPlayer2.fake"));
    ASSERT_TRUE(player.start());
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(player.apply({{QStringLiteral("status"), QStringLiteral("Playing")},
        {QStringLiteral("metadata"), metadata(0, QStringLiteral("Cover0"), covers[0])}}));
    ASSERT_TRUE(
        waitUntil([&] { return reportFor(QStringLiteral("Cover0")).contains("art=yes"); }, RunningProgram::kWaitMs))
        << program.log().toStdString();

    // Each switch is answered by a few reports, so the next comes as soon as the program has
    // taken the last one in: faster than a person's player would switch.
    qint64 slowest = 0;
    constexpr int kSwitches = 24;
    for (int i = 1; i <= kSwitches; ++i) {
        ASSERT_TRUE(player.setMetadata(metadata(i, QStringLiteral("Cover%1").arg(i), covers[i % 2])));
        const std::optional<qint64> ms = DebugAnswer::slowestWhile(
            program, [&] { send(QStringLiteral("media")); }, [] { return true; }, 3);
        ASSERT_TRUE(ms) << "the debug channel stopped answering";
        slowest = std::max(slowest, *ms);
    }
    EXPECT_LT(slowest, DebugAnswer::kPromptMs);
    // The last cover is shown in the end.
    const QString last = QStringLiteral("Cover%1").arg(kSwitches);
    EXPECT_TRUE(waitUntil([&] { return reportFor(last).contains("art=yes"); }, RunningProgram::kWaitMs))
        << program.log().toStdString();
}

TEST_F(MusicLargeCoverProgram, ATrackWithAnInlineCoverOfAMegabyteOrMoreIsShown)
{
    struct Case
    {
        const char *title;
        qint64 pictureBytes;
        const char *art;
    };
    // The bridge takes inline pictures of up to 3,000,000 bytes.
    const Case cases[] = {
        {"OneMegabyte", 1'050'000, "art=yes"},
        {"NearTheCap", 2'800'000, "art=yes"},
        {"OverTheCap", 3'300'000, "art=no"},
    };
    FakeMprisPlayer player(bus.address(), QStringLiteral("org.mpris.MediaPlayer2.fake"));
    ASSERT_TRUE(player.start());
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(player.setStatus(QStringLiteral("Playing")));
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        const QByteArray picture = noisyPng(c.pictureBytes);
        ASSERT_GE(picture.size(), c.pictureBytes * 9 / 10);
        ASSERT_TRUE(player.setMetadata(metadata(++number, QString::fromLatin1(c.title), dataAddress(picture))));
        const QByteArray report = reportFor(QString::fromLatin1(c.title));
        ASSERT_TRUE(report.contains("track=" + QByteArray(c.title) + " by")) << report.toStdString();
        EXPECT_TRUE(waitUntil([&] { return reportFor(QString::fromLatin1(c.title)).contains(c.art); }, 15000))
            << program.log().toStdString();
    }
}
