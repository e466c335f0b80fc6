// The blur and the soft shadows drawn with it: three box passes with the plain rounding of a
// textbook box blur, and shadows of shapes with straight middles that are blurred at a small
// size and stretched, which must give the pixels of blurring the whole shape; and the frames'
// scratch images they are drawn in.
#include "views/kit/Blur.h"
#include "views/kit/NotchShape.h"
#include "views/kit/ScratchImage.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// The three box passes written the obvious way: each channel of every pixel is the truncated
// mean of the 2·r + 1 pixels around it along the pass, transparent beyond the edges.
QImage referenceBlur(QImage image, qreal sigma)
{
    const int r = qMax(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1) - 1) / 2)));
    const auto pass = [r](const QImage &in, bool horizontal) {
        QImage out(in.size(), in.format());
        for (int y = 0; y < in.height(); ++y) {
            for (int x = 0; x < in.width(); ++x) {
                int sum[4] = {0, 0, 0, 0};
                for (int d = -r; d <= r; ++d) {
                    const QPoint at = horizontal ? QPoint(x + d, y) : QPoint(x, y + d);
                    if (!in.rect().contains(at))
                        continue;
                    const QRgb p = reinterpret_cast<const QRgb *>(in.constScanLine(at.y()))[at.x()];
                    sum[0] += qAlpha(p), sum[1] += qRed(p), sum[2] += qGreen(p), sum[3] += qBlue(p);
                }
                const int window = 2 * r + 1;
                reinterpret_cast<QRgb *>(out.scanLine(y))[x]
                    = qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
            }
        }
        return out;
    };
    for (int i = 0; i < 3; ++i)
        image = pass(pass(image, true), false);
    return image;
}

// Premultiplied noise with some fully clear and fully opaque pixels, the same every run.
QImage noise(QSize size, unsigned seed)
{
    std::mt19937 random(seed);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const int pick = int(random() % 8);
            const int a = pick == 0 ? 0 : pick == 1 ? 255 : int(random() % 256);
            const auto channel = [&] { return a == 0 ? 0 : int(random() % (a + 1)); };
            const int red = channel(), green = channel(), blue = channel();
            reinterpret_cast<QRgb *>(image.scanLine(y))[x] = qRgba(red, green, blue, a);
        }
    }
    return image;
}

// The largest difference of any channel of any pixel (images of one size).
int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            largest = std::max({largest, std::abs(qAlpha(p[x]) - qAlpha(q[x])), std::abs(qRed(p[x]) - qRed(q[x])),
                std::abs(qGreen(p[x]) - qGreen(q[x])), std::abs(qBlue(p[x]) - qBlue(q[x]))});
        }
    }
    return largest;
}

struct BlurCase
{
    QSize size;
    qreal sigma;
};

class BlurMatchesThePlainBoxBlur : public testing::TestWithParam<BlurCase>
{
};

struct ShadowCase
{
    const char *name;
    QRectF rect;
    qreal topRadius;
    qreal bottomRadius;
    qreal blurRadius;
    qreal scale;
};

class StretchedNotchShadow : public testing::TestWithParam<ShadowCase>
{
};

} // namespace

TEST_P(BlurMatchesThePlainBoxBlur, PixelForPixel)
{
    const auto [size, sigma] = GetParam();
    QImage image = noise(size, unsigned(size.width() * 131 + size.height()));
    const QImage expected = referenceBlur(image, sigma);
    Blur::blurImage(image, sigma);
    ASSERT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(image, expected);
}

// Window narrower and wider than the image, one pixel, odd shapes, the radii the notch uses.
INSTANTIATE_TEST_SUITE_P(Cases, BlurMatchesThePlainBoxBlur,
    testing::Values(BlurCase {{1, 1}, 3}, BlurCase {{37, 23}, 0.5}, BlurCase {{40, 3}, 6.5}, BlurCase {{3, 40}, 6.5},
        BlurCase {{61, 45}, 9}, BlurCase {{120, 9}, 18}));

TEST(Blur, AFaintBlurLeavesTheImageAsItWas)
{
    QImage image = noise({9, 7}, 5);
    const QImage before = image;
    Blur::blurImage(image, 0.3);
    EXPECT_EQ(image, before);
}

TEST_P(StretchedNotchShadow, GivesThePixelsOfBlurringTheWholeShape)
{
    const ShadowCase c = GetParam();
    const NotchShape shape {c.topRadius, c.bottomRadius};
    const QPainterPath outline = shape.path(c.rect);
    const QColor colour = QColor::fromRgbF(0, 0, 0, 0.43);
    const Blur::Shadow whole = Blur::shadow(outline, colour, c.blurRadius, c.scale);
    const Blur::Shadow stretched = Blur::stretchedShadow(outline, shape.plain(c.rect), colour, c.blurRadius, c.scale);
    ASSERT_EQ(stretched.image.size(), whole.image.size());
    EXPECT_EQ(stretched.image.devicePixelRatio(), whole.image.devicePixelRatio());
    EXPECT_EQ(stretched.topLeft, whole.topLeft);
    EXPECT_LE(largestDifference(stretched.image, whole.image), 1);
}

// The hovered closed notch, the opened Nook, frames between them at fractional sizes and
// places, a doubled and a fractional screen scale, a notch too small to stretch.
INSTANTIATE_TEST_SUITE_P(Cases, StretchedNotchShadow,
    testing::Values(ShadowCase {"hovered", {263.5, 0, 233, 26}, 7, 16.5, 13, 1},
        ShadowCase {"opened", {0, 0, 664, 196}, 14, 22, 18, 1},
        ShadowCase {"opening", {0.37, 0, 431.26, 97.55}, 10.3, 19.1, 15.2, 1},
        ShadowCase {"openingDoubled", {0.81, 0, 512.4, 141.3}, 12.7, 21.2, 16.9, 2},
        ShadowCase {"closingFractionalScale", {0.5, 0, 300.25, 60.6}, 8.1, 17, 13.6, 1.25},
        ShadowCase {"small", {0.2, 0, 40.5, 12.3}, 7, 11, 13, 1}),
    [](const testing::TestParamInfo<ShadowCase> &info) { return std::string(info.param.name); });

TEST(Blur, AStretchedRoundedBoxShadowEqualsTheWholeBlur)
{
    const QRectF box(3.3, 5.1, 280.4, 150.7);
    QPainterPath shape;
    shape.addRoundedRect(box, 12, 12);
    const QColor colour = QColor::fromRgbF(0.2, 0.4, 0.9, 0.6);
    const Blur::Shadow whole = Blur::shadow(shape, colour, 10, 2);
    const Blur::Shadow stretched = Blur::stretchedShadow(shape, box.adjusted(12, 12, -12, -12), colour, 10, 2);
    ASSERT_EQ(stretched.image.size(), whole.image.size());
    EXPECT_LE(largestDifference(stretched.image, whole.image), 1);
}

// A spring's frames grow and shrink: each one's image is cleared whatever the frames before it
// left in the kept buffer, and has the size and ratio it asked for.
TEST(ScratchImage, EachFrameStartsClearWhateverTheFramesBeforeDrew)
{
    const QList<QSize> frames {{300, 80}, {120, 40}, {301, 81}, {64, 64}, {700, 200}, {90, 20}, {1, 1}};
    ScratchImage scratch;
    for (const QSize &size : frames) {
        QImage frame = scratch.take(size, 2);
        ASSERT_EQ(frame.size(), size);
        EXPECT_EQ(frame.devicePixelRatio(), 2);
        ASSERT_EQ(frame.format(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < frame.height(); ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
            ASSERT_TRUE(std::all_of(row, row + frame.width(), [](QRgb pixel) { return pixel == 0; }))
                << size.width() << "x" << size.height() << " row " << y;
        }
        frame.fill(Qt::white); // what this frame drew
    }
}
