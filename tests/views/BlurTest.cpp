// The blur and the soft shadows drawn with it: three box passes with the plain rounding of a
// textbook box blur, and shadows of shapes with straight middles that are blurred at a small
// size and stretched, which must give the pixels of blurring the whole shape; the frames'
// scratch images they are drawn in; and the ways a frame in motion draws without Qt's thread
// pool (bands, opaque layers, the growing content resampled), which must give Qt's pixels.
#include "views/kit/Blur.h"
#include "views/kit/NotchShape.h"
#include "views/kit/PaintBands.h"
#include "views/kit/ScratchImage.h"
#include "views/kit/SlotPhaseEffect.h"

#include "ViewTesting.h"

#include <QBackingStore>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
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

// A shadow blurs only its cover (the shape is black, so nothing else changes): it must give the
// pixels of the shape drawn in black, blurred as any image is, and filled with its colour.
TEST(Blur, AShadowGivesThePixelsOfItsShapeBlurredWholeAndColoured)
{
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(3.3, 5.1, 180.4, 90.7), 12, 12);
    const NotchShape notch {10.3, 19.1};
    const QPainterPath outline = notch.path({0.37, 0, 231.26, 67.55});
    const struct
    {
        const char *name;
        const QPainterPath &shape;
        QColor colour;
        qreal radius;
        qreal scale;
    } cases[] = {{"opening notch", outline, QColor::fromRgbF(0, 0, 0, 0.43), 15.2, 1},
        {"notch, doubled", outline, QColor::fromRgbF(0, 0, 0, 0.5), 18, 2},
        {"coloured box", rounded, QColor::fromRgbF(0.2, 0.4, 0.9, 0.6), 10, 1.25},
        {"faint, one level", rounded, QColor(0, 0, 0, 1), 4, 1}, {"opaque", rounded, QColor(250, 10, 80), 7, 1},
        {"too faint to blur", rounded, QColor::fromRgbF(0, 0, 0, 0.3), 0.5, 1}};
    for (const auto &c : cases) {
        const Blur::Shadow shadow = Blur::shadow(c.shape, c.colour, c.radius, c.scale);
        const qreal sigma = Blur::sigmaForRadius(c.radius) * c.scale;
        const int margin = int(std::ceil(3 * sigma)) + 1;
        QImage expected(shadow.image.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(margin, margin);
            p.scale(c.scale, c.scale);
            p.translate(-c.shape.boundingRect().topLeft());
            p.fillPath(c.shape, Qt::black);
        }
        Blur::blurImage(expected, sigma);
        {
            QPainter p(&expected);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(expected.rect(), c.colour);
        }
        expected.setDevicePixelRatio(c.scale);
        EXPECT_EQ(shadow.image.convertToFormat(QImage::Format_ARGB32_Premultiplied), expected) << c.name;
    }
}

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

// Bands of rows under a clip give every pixel of drawing whole, in any device scale and under a
// clip of the caller's.
TEST(PaintBands, ABandedDrawingGivesThePixelsOfDrawingItWhole)
{
    const QImage picture = noise({90, 160}, 7);
    const struct
    {
        const char *name;
        qreal ratio;
        bool clipped;
        std::function<void(QPainter &)> draw;
    } cases[] = {
        {"a tall translucent column", 1, false,
            [](QPainter &p) { p.fillRect(QRectF(20.5, 3, 1, 190), QColor::fromRgbF(1, 1, 1, 0.1)); }},
        {"a recoloured image, doubled", 2, false,
            [&](QPainter &p) {
                p.setCompositionMode(QPainter::CompositionMode_SourceIn);
                p.fillRect(QRectF(0, 0, 120, 200), QColor::fromRgbF(0, 0, 0, 0.4));
            }},
        {"a scaled image under a clip", 1, true,
            [&](QPainter &p) {
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.translate(60, 0);
                p.scale(0.93, 0.93);
                p.translate(-60, 0);
                p.drawImage(QPointF(10.4, 10.3), picture);
            }},
    };
    for (const auto &c : cases) {
        const auto drawn = [&](bool banded) {
            QImage image(QSize(120, 200) * c.ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.ratio);
            image.fill(QColor(20, 40, 60, 200));
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            if (c.clipped)
                p.setClipRect(QRectF(5.5, 7.25, 100, 170));
            if (banded)
                PaintBands::paint(p, QRectF(0, 0, 120, 200), [&] { c.draw(p); });
            else
                c.draw(p);
            p.end();
            return image;
        };
        EXPECT_EQ(drawn(true), drawn(false)) << c.name;
    }
}

namespace {

// A widget that fills a circle with a translucent white, laid on or as Qt fills it.
class CircleFill : public QWidget
{
public:
    explicit CircleFill(bool laidOn, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_laidOn(laidOn)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(QRectF(10.3, 10.6, 70.5, 70.5));
        if (m_laidOn)
            PaintBands::fillPath(p, circle, QColor::fromRgbF(1, 1, 1, 0.13));
        else
            p.fillPath(circle, QColor::fromRgbF(1, 1, 1, 0.13));
    }

private:
    bool m_laidOn;
};

} // namespace

// A translucent fill laid on from an opaque layer has Qt's pixels within a level or two, where
// the painter puts it: moved by a fraction, on a doubled device, and inside a widget rendered
// through a scaled painter (where the widget's painter carries the offset and the scale).
TEST(PaintBands, ATranslucentFillLaidOnFromAnOpaqueLayerMatchesQtsFill)
{
    const auto rendered = [](bool laidOn, qreal ratio, qreal scale, QPointF shift) {
        QWidget parent;
        parent.resize(140, 120);
        CircleFill circle(laidOn, &parent);
        circle.setGeometry(20, 10, 100, 100);
        QImage image(QSize(140, 120) * ratio * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::black);
        QPainter p(&image);
        p.translate(shift);
        p.scale(scale, scale);
        parent.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        p.end();
        return image;
    };
    const struct
    {
        const char *name;
        qreal ratio;
        qreal scale;
        QPointF shift;
    } cases[] = {
        {"plain", 1, 1, {}},
        {"moved by a fraction", 1, 1, {0.4, 0.7}},
        {"on a doubled device", 2, 1, {}},
        {"through a scaled painter", 1, 2, {}},
    };
    for (const auto &c : cases) {
        const QImage qt = rendered(false, c.ratio, c.scale, c.shift);
        const QImage laidOn = rendered(true, c.ratio, c.scale, c.shift);
        EXPECT_LE(largestDifference(laidOn, qt), 2) << c.name;
        // Not black: the fill is there (white at 0.13 over black).
        const QPoint centre = QPointF(QPointF(20 + 45, 10 + 45) * c.ratio * c.scale).toPoint();
        EXPECT_NEAR(qRed(laidOn.pixel(centre)), 33, 2) << c.name;
    }
}

namespace {

// Content with an opaque square well inside a clear margin.
class Square : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(20, 20, 60, 40), QColor(200, 120, 40)); }
};

// The device rows and columns where a picture is mostly the square's colour.
QRect squareIn(const QImage &image)
{
    QRect found;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qRed(image.pixel(x, y)) > 100)
                found |= QRect(x, y, 1, 1);
        }
    }
    return found;
}

} // namespace

// The content growing into a slot, part-way (scaled about its top centre, unblurred), lands
// where Qt's smooth scaling put it, with its colour: it is resampled here, off the thread pool.
TEST(SlotPhaseEffect, ContentPartWayInLandsWhereTheScaleAboutItsTopCentrePutsIt)
{
    // (On a doubled image QWidget::render places an effect's content by other rules, with or
    // without the resampling; the window's own painting is what this covers.)
    for (const qreal ratio : {1.0}) {
        QWidget parent;
        parent.resize(140, 100);
        Square content;
        content.setParent(&parent);
        content.setGeometry(20, 10, 100, 80);
        auto *effect = new SlotPhaseEffect(&content);
        content.setGraphicsEffect(effect);
        effect->setPhase({0.9, 0, 1});
        QImage image(QSize(140, 100) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::black);
        {
            QPainter p(&image);
            parent.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        // The square (40..100 × 30..70 in the parent) scaled by 0.9 about (70, 10).
        const QRectF expected = QRectF(70 + (40 - 70) * 0.9, 10 + 20 * 0.9, 60 * 0.9, 40 * 0.9);
        const QRect found = squareIn(image);
        EXPECT_NEAR(found.left(), expected.left() * ratio, 1) << ratio;
        EXPECT_NEAR(found.top(), expected.top() * ratio, 1) << ratio;
        EXPECT_NEAR(found.right() + 1, expected.right() * ratio, 1) << ratio;
        EXPECT_NEAR(found.bottom() + 1, expected.bottom() * ratio, 1) << ratio;
        const QRgb middle = image.pixel(QPointF(expected.center() * ratio).toPoint());
        EXPECT_EQ(qRed(middle), 200) << ratio;
        EXPECT_EQ(qGreen(middle), 120) << ratio;
    }
}

namespace {

// Content with the detail the Nook shows: a tile, text and one-pixel lines on a clear ground.
class Detail : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(8, 8, 40, 40), QColor(230, 90, 60));
        p.setPen(Qt::white);
        for (int x = 60; x < 150; x += 3)
            p.drawLine(x, 10, x, 30);
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
        p.drawText(QPointF(60, 50), QStringLiteral("Quillbeam 12:45"));
    }
};

// Detail content at (20, 10) in a 200 × 120 parent.
struct DetailScene
{
    QWidget parent;
    Detail content;

    DetailScene()
    {
        parent.resize(200, 120);
        content.setParent(&parent);
        content.setGeometry(20, 10, 160, 60);
    }
    // `widget` drawn with its children over `ground`, in a picture of its size.
    static QImage drawn(QWidget &widget, const QColor &ground)
    {
        QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(ground);
        QPainter p(&image);
        widget.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    // The parent drawn on black with the content's effect at `phase`.
    QImage drawnAt(SlotPhaseEffect &effect, const SlotPhase &phase)
    {
        effect.setPhase(phase);
        return drawn(parent, Qt::black);
    }
    SlotPhaseEffect &addEffect()
    {
        auto *effect = new SlotPhaseEffect(&content);
        content.setGraphicsEffect(effect);
        return *effect;
    }
};

} // namespace

// A strong blur is made from a half or a quarter of the content's pixels and enlarged: it stays
// within a few levels of blurring every pixel, and the faint blurs, made whole, are the same.
TEST(SlotPhaseEffect, AStrongBlurMadeSmallerLooksLikeTheWholeBlur)
{
    DetailScene scene;
    const QImage picture = DetailScene::drawn(scene.content, Qt::transparent);
    SlotPhaseEffect &effect = scene.addEffect();
    for (const qreal radius : {1.0, 3.0, 4.0, 5.0, 6.0, 10.0, 15.0, 16.0, 18.0}) {
        const qreal sigma = Blur::sigmaForRadius(radius);
        // Every pixel blurred: the content's picture with room for the spread, on black.
        const int margin = int(std::ceil(3 * sigma));
        QImage whole(picture.size() + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        QPainter(&whole).drawImage(margin, margin, picture);
        Blur::blurImage(whole, sigma);
        QImage expected(scene.parent.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::black);
        QPainter(&expected).drawImage(20 - margin, 10 - margin, whole);

        const QImage drawn = scene.drawnAt(effect, {1, radius, 1});
        double total = 0; // red levels
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x)
                total += std::abs(qRed(drawn.pixel(x, y)) - qRed(expected.pixel(x, y)));
        }
        const double mean = total / (drawn.width() * drawn.height());
        if (sigma < Blur::kHalfFrom) {
            EXPECT_EQ(largestDifference(drawn, expected), 0) << radius;
        } else {
            // Thin lines and text differ most; on the whole it is under a level.
            EXPECT_LE(largestDifference(drawn, expected), 10) << radius;
            EXPECT_LT(mean, 1.0) << radius;
        }
    }
}

// Content a hair from its place (under half a level of fade, a blur too faint to change a pixel,
// moved under a quarter pixel) is drawn exactly as in place; a step further it is not.
TEST(SlotPhaseEffect, ContentAHairFromItsPlaceIsDrawnAsInPlace)
{
    DetailScene scene;
    const QImage inPlace = DetailScene::drawn(scene.parent, Qt::black);
    SlotPhaseEffect &effect = scene.addEffect();
    const struct
    {
        SlotPhase phase;
        bool asInPlace;
    } cases[] = {
        {{1.001, 0.5, 0.999}, true},
        {{0.999, 0, 1}, true},
        {{0.99, 0, 1}, false},
        {{1, 0, 0.99}, false},
        {{1, 1, 1}, false},
    };
    for (const auto &c : cases) {
        const QImage drawn = scene.drawnAt(effect, c.phase);
        EXPECT_EQ(drawn == inPlace, c.asInPlace) << c.phase.scale << " " << c.phase.blur << " " << c.phase.opacity;
    }
}

namespace {

// A square in one colour that counts how often it is painted.
class Swatch : public QWidget
{
public:
    QColor colour = Qt::blue;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), colour);
    }
};

} // namespace

// Between frames of a transition the content's picture is kept while nothing inside it changed,
// and made again, with the change, as soon as a widget inside asks to be repainted, moves, or the
// content comes back after being hidden (a change then never asks for a repaint).
TEST(SlotPhaseEffect, TheContentsPictureIsKeptUntilSomethingInsideChanges)
{
    QWidget window;
    window.resize(200, 120);
    auto *content = new QWidget(&window);
    content->setGeometry(20, 10, 160, 100);
    auto *swatch = new Swatch;
    swatch->setParent(content);
    swatch->setGeometry(40, 20, 80, 60);
    auto *effect = new SlotPhaseEffect(content);
    content->setGraphicsEffect(effect);
    effect->setPhase({0.95, 2, 0.9});
    showOffscreen(window);
    // The swatch's middle as the window shows it.
    const auto shown = [&] {
        settleWidgets();
        const auto *stored = dynamic_cast<const QImage *>(window.backingStore()->paintDevice());
        return stored ? QColor(stored->pixel(stored->devicePixelRatio() * QPoint(100, 60))) : QColor();
    };
    qreal t = 0;
    const auto frame = [&] {
        t += 0.1;
        effect->setPhase({0.95 + 0.04 * t, 2 - t, 0.9 + 0.09 * t});
        return shown();
    };
    const int first = swatch->paints;
    ASSERT_GT(first, 0);
    EXPECT_GT(frame().blue(), 150);
    frame();
    frame();
    EXPECT_EQ(swatch->paints, first) << "three frames from one picture";

    swatch->colour = Qt::red;
    swatch->update();
    const QColor changed = frame();
    EXPECT_GT(changed.red(), 150) << "the change shows in the next frame";
    EXPECT_LT(changed.blue(), 50);
    const int afterChange = swatch->paints;
    EXPECT_GT(afterChange, first);
    frame();
    EXPECT_EQ(swatch->paints, afterChange);

    swatch->move(0, 0);
    frame();
    EXPECT_GT(swatch->paints, afterChange) << "moved";

    window.hide();
    swatch->colour = Qt::green;
    swatch->move(40, 20);
    window.show();
    const QColor back = frame();
    EXPECT_GT(back.green(), 100) << "changed while hidden";
    EXPECT_LT(back.red(), 50);
}
