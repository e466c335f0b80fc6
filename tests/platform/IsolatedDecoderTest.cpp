// Pictures decoded in quillbeam-preview: fitted in the square asked for, nothing to show told
// apart from a drawing stopped past its budget, and an answer read back only when whole.
#include "platform/IsolatedDecoder.h"
#include "support/DrawnBombs.h"
#include "support/HostilePictures.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using IsolatedDecoder::Outcome;

IsolatedDecoder::Request request(int fitPx, IsolatedDecoder::Budget budget = {})
{
    IsolatedDecoder::Request asked;
    asked.fitPx = fitPx;
    asked.budget = budget;
    return asked;
}

// One flat colour, so a pixel checked after scaling does not depend on how the scaling blends
// neighbours.
QByteArray redPng(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::red);
    return HostilePictures::encoded(picture, "png");
}

} // namespace

TEST(IsolatedDecoder, PicturesAndDrawingsComeBackFittedInTheirSquare)
{
    QTemporaryDir folder;
    const QString svgPath = folder.filePath(QStringLiteral("square.svg"));
    QFile svg(svgPath);
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    svg.write(DrawnBombs::plainSvg(400));
    // Closing flushes the drawing to disk; the decoder opens it by path and could otherwise find
    // it empty or cut.
    svg.close();

    const IsolatedDecoder::Result wide = IsolatedDecoder::decodeBytes(redPng(600, 300), request(100));
    ASSERT_EQ(wide.outcome, Outcome::Decoded);
    // The longer side decides the scale: 600 becomes 100, a sixth, so 300 becomes 50 and the
    // proportions hold.
    EXPECT_EQ(wide.image.size(), QSize(100, 50));
    EXPECT_EQ(qRed(wide.image.pixel(50, 25)), 255);

    const IsolatedDecoder::Result small = IsolatedDecoder::decodeBytes(redPng(20, 10), request(100));
    EXPECT_EQ(small.image.size(), QSize(20, 10)) << "never enlarged";

    const IsolatedDecoder::Result drawn = IsolatedDecoder::decodeFile(svgPath, request(64));
    ASSERT_EQ(drawn.outcome, Outcome::Decoded);
    EXPECT_EQ(drawn.image.size(), QSize(64, 64));
    EXPECT_EQ(QColor(drawn.image.pixel(32, 32)), QColor(0x20, 0xc0, 0x40));

    IsolatedDecoder::Request page = request(80);
    // The kind is set by hand because request() fills in only the square and the budget. The 400
    // by 200 page is scaled by 80/400 to 80 by 40.
    page.kind = IsolatedDecoder::Kind::pdfPage;
    const IsolatedDecoder::Result pdf = IsolatedDecoder::decodeBytes(DrawnBombs::pdf(10, 400, 200), page);
    ASSERT_EQ(pdf.outcome, Outcome::Decoded);
    EXPECT_EQ(pdf.image.size(), QSize(80, 40));
}

// Failed and OverBudget are separate outcomes: each input here must end as Failed, with a null
// image, and none may be reported as a drawing that was stopped.
TEST(IsolatedDecoder, NothingToShowIsAFailureNotAStop)
{
    QTemporaryDir folder;
    const QString fifo = folder.filePath(QStringLiteral("fifo"));
    // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here, so
    // a decoder that simply opened the path would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    IsolatedDecoder::Request tiny = request(64);
    tiny.maxBytes = 100;
    const struct
    {
        const char *name;
        // The decoding happens while the array is being built. The loop below only compares, so a
        // hang would show up before any case name is printed.
        IsolatedDecoder::Result result;
    } cases[] = {
        {"bytes that are no picture", IsolatedDecoder::decodeBytes("not a picture at all", request(64))},
        {"a picture over its byte cap", IsolatedDecoder::decodeBytes(redPng(50, 50), tiny)},
        {"a refused picture", IsolatedDecoder::decodeBytes(HostilePictures::cutTextChunkPng(), request(64))},
        {"a FIFO, never waited on", IsolatedDecoder::decodeFile(fifo, request(64))},
        {"a missing file", IsolatedDecoder::decodeFile(folder.filePath(QStringLiteral("none")), request(64))},
        {"a PDF that is not one",
            [] {
                // A request needs its kind set before use, so this lambda builds one and is called
                // on the spot to give the row its result.
                IsolatedDecoder::Request page = request(64);
                page.kind = IsolatedDecoder::Kind::pdfPage;
                return IsolatedDecoder::decodeBytes("%PDF-1.4 and nothing", page);
            }()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.result.outcome, Outcome::Failed) << c.name;
        EXPECT_TRUE(c.result.image.isNull()) << c.name;
    }
}

TEST(IsolatedDecoder, ADrawingPastItsBudgetIsStoppedThere)
{
    const QByteArray heavy = DrawnBombs::svg(40000);
    const struct
    {
        const char *name;
        // Each row makes one limit tight and leaves the other loose: 1 against a deadline of 60000
        // for processor time, then a deadline of 500 against 60. The third value is the same in
        // both.
        IsolatedDecoder::Budget budget;
    } cases[] = {
        {"processor time", {60000, 1, qint64(768) * 1024 * 1024}},
        {"its deadline", {500, 60, qint64(768) * 1024 * 1024}},
    };
    for (const auto &c : cases) {
        QElapsedTimer clock;
        clock.start();
        const IsolatedDecoder::Result result = IsolatedDecoder::decodeBytes(heavy, request(512, c.budget));
        EXPECT_EQ(result.outcome, Outcome::OverBudget) << c.name;
        EXPECT_TRUE(result.image.isNull()) << c.name;
        // Half of the first row's 60000 ms deadline, so a pass there means the processor limit
        // stopped the drawing and not the clock.
        EXPECT_LT(clock.elapsed(), 30000) << c.name;
    }
    IsolatedDecoder::Request page = request(256, {60000, 1, qint64(768) * 1024 * 1024});
    page.kind = IsolatedDecoder::Kind::pdfPage;
    EXPECT_EQ(IsolatedDecoder::decodeBytes(DrawnBombs::pdf(3000000), page).outcome, Outcome::OverBudget)
        << "a PDF of three million fills";
}

TEST(IsolatedDecoder, AnAnswerIsReadOnlyWhenWholeAndWithinItsSquare)
{
    QImage picture(30, 20, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(10, 20, 30));
    const QByteArray whole = IsolatedDecoder::answer(picture);
    // A picture 30 wide in a square of 30 sits on the limit and must be accepted; the table below
    // refuses the same bytes for 29.
    EXPECT_EQ(IsolatedDecoder::readAnswer(whole, 30), picture);
    QByteArray otherMagic = whole;
    otherMagic[0] = 'X';
    QByteArray wider = whole;
    // Bytes 4 to 7 hold the width. At four bytes a pixel, 31 by 20 needs 80 bytes more than the 30
    // by 20 that follow, and 31 still fits the square of 64, so size cannot be the reason for
    // refusal.
    wider[4] = char(31);
    QByteArray empty = whole.left(12);
    // With a width of zero, no pixel bytes are due and the bare header has just the right length.
    // A length check alone would accept it, so emptiness has to be refused in its own right.
    empty[4] = empty[5] = empty[6] = empty[7] = 0;
    const struct
    {
        const char *name;
        QByteArray bytes;
        // Kept at 64, well above the picture, except in the row that tests the square itself.
        int fitPx;
    } cases[] = {
        {"nothing", {}, 64},
        {"a header alone", whole.left(12), 64},
        {"cut short", whole.chopped(1), 64},
        {"one byte too many", whole + 'x', 64},
        {"another magic", otherMagic, 64},
        {"a width its bytes do not hold", wider, 64},
        {"larger than the square", whole, 29},
        {"no pixels", empty, 64},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(IsolatedDecoder::readAnswer(c.bytes, c.fitPx).isNull()) << c.name;
}
