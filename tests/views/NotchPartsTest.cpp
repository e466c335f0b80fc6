// The notch's palette and view parts: content slot, marquee, visualiser, hairline, glyph.
#include "ViewTesting.h"
#include "core/ReferenceDate.h"
#include "support/FakeWallClock.h"
#include "support/VirtualScheduler.h"
#include "views/kit/ContentSlot.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/Ink.h"
#include "views/kit/KitLabel.h"
#include "views/kit/Marquee.h"
#include "views/kit/RenderableScrollView.h"
#include "views/kit/Typeface.h"
#include "views/kit/VerticalHairline.h"
#include "views/kit/Visualizer.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Stands in for real content with a known size and one flat colour, so a test can work out the
// geometry and pixels it expects. The size is only a hint: paintEvent fills whatever rectangle the
// container gives it.
class Block : public QWidget
{
public:
    Block(QSize size, QColor color)
        : m_size(size)
        , m_color(color)
    {
    }
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_color); }

private:
    QSize m_size;
    QColor m_color;
};

} // namespace

TEST(Ink, ColoursAreTheFixedSrgbValues)
{
    EXPECT_EQ(Ink::accent(), QColor(0x14, 0x84, 0xFB));
    // Channels given as fractions are compared within 0.002, just over half an 8-bit step (1/510,
    // about 0.00196), so a colour rounded to 8 bits still passes while one a whole step away does
    // not.
    EXPECT_NEAR(Ink::today().redF(), 0.04, 0.002);
    EXPECT_NEAR(Ink::weekend().greenF(), 0.45, 0.002);
    EXPECT_NEAR(Ink::overdue().blueF(), 0.33, 0.002);
    EXPECT_FALSE(Ink::glass);
    EXPECT_EQ(Ink::primary(), QColor(Qt::white));
    EXPECT_NEAR(Ink::secondary().redF(), 0.72, 0.002);
    EXPECT_NEAR(Ink::groove().redF(), 0.24, 0.002);
}

TEST(ContentSlot, InsetsContentSidewaysAndAlignsItToTheTop)
{
    ScopedVirtualScheduler scheduler;
    ContentSlot slot(QSizeF(300, 120), 20);
    slot.setContent(new Block(QSize(50, 40), Qt::red));
    EXPECT_EQ(slot.size(), QSize(300, 120));
    // The width comes from the slot, 300 - 2 × 20 = 260, and not from the block's hint of 50. The
    // height is the hint's 40, placed at y 0 and leaving 80 points free below.
    EXPECT_EQ(slot.content()->geometry(), QRect(20, 0, 260, 40));
}

TEST(ContentSlot, NewContentGrowsInOnASpringAfterAShortDelay)
{
    ScopedVirtualScheduler scheduler;
    ContentSlot slot(QSizeF(200, 80), 10);
    slot.setContent(new Block(QSize(50, 80), Qt::red));
    EXPECT_EQ(slot.contentPhase(), ContentSlot::kInsertionFrom);
    scheduler->advance(ContentSlot::kInsertionDelayMs);
    EXPECT_EQ(slot.contentPhase(), ContentSlot::kInsertionFrom) << "still waiting out the delay";
    // The delay has just run out, so these 100 ms all belong to the spring. Only bounds are
    // checked midway, which leaves its exact curve open; the end state a second later must be
    // exact.
    scheduler->advance(100);
    const SlotPhase midway = slot.contentPhase();
    EXPECT_GT(midway.scale, 0.92);
    EXPECT_LT(midway.scale, 1.0);
    EXPECT_GT(midway.opacity, 0.0);
    EXPECT_LT(midway.blur, 18.0);
    scheduler->advance(1000);
    EXPECT_TRUE(slot.contentPhase().isIdentity());
}

TEST(ContentSlot, OldContentLeavesQuicklyAndIsThenDeleted)
{
    ScopedVirtualScheduler scheduler;
    ContentSlot slot(QSizeF(200, 80), 10);
    // A QPointer turns null when its widget is destroyed, so the test can watch for the deletion
    // without touching freed memory.
    QPointer<QWidget> first = new Block(QSize(50, 80), Qt::red);
    slot.setContent(first);
    // The first block has to finish arriving before it is replaced, so that this test covers a
    // resting view leaving and not an insertion cut short.
    scheduler->advance(1000);
    slot.setContent(new Block(QSize(50, 80), Qt::blue));
    EXPECT_EQ(slot.leavingCount(), 1);
    // One frame is added to the removal time because an animation moves on in frames: its last
    // step may fall just after kRemovalMs.
    scheduler->advance(ContentSlot::kRemovalMs + Animator::kFrameMs);
    // No event loop runs between the lines of a test, so posted events are delivered by hand
    // before the pointer is checked.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(slot.leavingCount(), 0);
}

TEST(ContentSlot, UnderTheRenderFlagContentIsInPlaceAtOnce)
{
    // The flag is raised before the slot is built and, as locals go in reverse order, drops only
    // after the slot is gone.
    ScopedRenderMode render;
    ScopedVirtualScheduler scheduler;
    ContentSlot slot(QSizeF(120, 40), 8);
    QPointer<QWidget> first = new Block(QSize(50, 40), Qt::red);
    slot.setContent(first);
    EXPECT_TRUE(slot.contentPhase().isIdentity());
    slot.setContent(new Block(QSize(50, 40), Qt::green));
    // The old block is gone as soon as setContent returns: no time has been advanced and no posted
    // events delivered, unlike the animated removal.
    EXPECT_TRUE(first.isNull());
    const QImage image = renderToPng(slot, QStringLiteral("content-slot"));
    EXPECT_TRUE(near(pixelAt(image, {60, 20}), Qt::green));
    EXPECT_EQ(pixelAt(image, {4, 20}).alpha(), 0) << "the inset stays clear";
}

TEST(ContentSlot, DrawsGrowingContentScaledBlurredAndFaded)
{
    ScopedVirtualScheduler scheduler;
    QWidget frame;
    frame.resize(200, 100);
    // With no inset and a block of the slot's full size, resting content would cover the whole
    // frame in white. Any black that shows must come from the transition.
    auto *slot = new ContentSlot(QSizeF(200, 100), 0, &frame);
    slot->setContent(new Block(QSize(200, 100), Qt::white));
    scheduler->advance(ContentSlot::kInsertionDelayMs + 48);
    // On black, fading can be read from the red channel: white at half opacity gives about 128.
    const QImage image = renderToPng(frame, QStringLiteral("content-slot-growing"), Qt::black);
    const QColor centre = pixelAt(image, {100, 50});
    EXPECT_GT(centre.red(), 0);
    EXPECT_LT(centre.red(), 250) << "faded";
    // Scaled by 0.92 about the top centre, the block would reach only x 192 and y 92, short of
    // this point at (198, 98). Any light here is blur spilling over the edge.
    EXPECT_LT(pixelAt(image, {198, 98}).red(), centre.red()) << "shrunk towards the top centre and blurred";
}

struct OverflowCase
{
    // Zero is a valid case: a marquee that has no width yet.
    int containerWidth;
    qreal extra; // content width beyond the container
    bool overflows;
};

class MarqueeOverflow : public ::testing::TestWithParam<OverflowCase>
{
};

TEST_P(MarqueeOverflow, ScrollsOnlyContentMoreThanOnePointWider)
{
    ScopedVirtualScheduler scheduler;
    const OverflowCase c = GetParam();
    auto *content = new Block(QSize(int(std::floor(c.containerWidth + c.extra)), 16), Qt::white);
    Marquee marquee(QStringLiteral("song"), content);
    marquee.resize(c.containerWidth, 16);
    showOffscreen(marquee);
    // Block widths are whole points; measure the fractional cases through the rule itself.
    EXPECT_EQ(marquee.overflows(), c.overflows);
}

// The rule is strict: 201 points in 200 still fits, 202 scrolls. A container of width 0 never
// overflows, even though its content is 50 points wider.
INSTANTIATE_TEST_SUITE_P(Cases, MarqueeOverflow,
    ::testing::Values(OverflowCase {200, 1, false}, OverflowCase {200, 2, true}, OverflowCase {200, 0, false},
        OverflowCase {0, 50, false}),
    [](const ::testing::TestParamInfo<OverflowCase> &info) {
        // Test names must be unique and made of letters, digits and underscores. The cast drops
        // fractions, so an extra of 1.5 would become "Container200Plus1" and clash with the case
        // of 1.
        return "Container" + std::to_string(info.param.containerWidth) + "Plus" + std::to_string(int(info.param.extra));
    });

TEST(Marquee, FittingContentShowsOnceLeftAlignedWithoutFade)
{
    ScopedVirtualScheduler scheduler;
    Marquee marquee(QStringLiteral("short"), new Block(QSize(60, 16), Qt::white));
    marquee.resize(200, 16);
    const QImage image = renderToPng(marquee, QStringLiteral("marquee-fits"));
    EXPECT_TRUE(near(pixelAt(image, {0.5, 8}), Qt::white)) << "no fade at the leading edge";
    EXPECT_TRUE(near(pixelAt(image, {59.5, 8}), Qt::white));
    EXPECT_EQ(pixelAt(image, {61, 8}).alpha(), 0) << "no second copy";
    // Ten seconds is far beyond the start delay of 1.4 s, so an offset still at 0 means it does
    // not scroll at all, not that it is waiting.
    scheduler->advance(10000);
    EXPECT_EQ(marquee.offset(), 0);
}

TEST(Marquee, OverflowingContentWaitsThenLoopsSeamlessly)
{
    ScopedVirtualScheduler scheduler;
    Marquee marquee(QStringLiteral("long"), new Block(QSize(200, 16), Qt::white));
    marquee.resize(120, 16);
    showOffscreen(marquee);
    ASSERT_TRUE(marquee.overflows());
    scheduler->advance(1399);
    EXPECT_EQ(marquee.offset(), 0) << "the start delay";
    // The first millisecond completes the delay of 1400 ms and the next 1000 are scrolling time,
    // so the offset should be -30. The tolerance of 0.6 point is 20 ms of travel, room for a
    // frame's rounding.
    scheduler->advance(1 + 1000);
    EXPECT_NEAR(marquee.offset(), -30, 0.6) << "30 points a second";
    // One cycle is (200 + 44) / 30 s; the offset starts over from 0 after it.
    scheduler->advance(qint64((244.0 / 30.0 - 1.0) * 1000) + 16);
    // A cycle lasts about 8133 ms and 8149 ms of scrolling have passed, so the offset should be
    // near -0.5. Without the wrap it would be about -244.
    EXPECT_GT(marquee.offset(), -1.2);

    const QImage image = renderToPng(marquee, QStringLiteral("marquee-scrolling"));
    // Just after the wrap the white block, 200 points wide, covers all 120 points of the marquee,
    // so low alpha at either edge can only come from the fade.
    EXPECT_LT(pixelAt(image, {0.5, 8}).alpha(), 40) << "faded at the leading edge";
    EXPECT_LT(pixelAt(image, {119.5, 8}).alpha(), 40) << "and at the trailing edge";
    EXPECT_EQ(pixelAt(image, {60, 8}).alpha(), 255);
}

TEST(Marquee, SchedulesNothingUntilShownAndStopsWhenHidden)
{
    ScopedVirtualScheduler scheduler;
    Marquee marquee(QStringLiteral("long"), new Block(QSize(200, 16), Qt::white));
    marquee.resize(120, 16);
    // Changing the key restarts the marquee, but before the first show that must not start a timer
    // either. The overflow check that follows rules out the other reason for silence, content that
    // fits.
    marquee.setKey(QStringLiteral("longer"));
    ASSERT_TRUE(marquee.overflows());
    EXPECT_FALSE(scheduler->hasPending()) << "never shown";

    showOffscreen(marquee);
    EXPECT_TRUE(scheduler->hasPending());
    // Three seconds is past the start delay, so hiding has to stop a scroll under way and not just
    // a pending wait.
    scheduler->advance(3000);
    marquee.hide();
    EXPECT_FALSE(scheduler->hasPending());
}

TEST(Marquee, DrawsAtThePixelDensityOfWhatItPaintsOn)
{
    ScopedVirtualScheduler scheduler;
    // Content with a half-point line: a picture at 2× shows it one pixel wide and sharp.
    class HalfPointLine : public QWidget
    {
    public:
        QSize sizeHint() const override { return {40, 16}; }

    protected:
        void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRectF(10.5, 0, 0.5, 16), Qt::white); }
    };
    Marquee marquee(QStringLiteral("line"), new HalfPointLine);
    marquee.resize(200, 16);
    const QImage image = renderToPng(marquee, QStringLiteral("marquee-sharp"));
    // pixelColor takes device pixels, so x 10.5 to 11 at scale 2 is column 21 alone, and row 16 is
    // y 8. Content cached at one pixel a point and enlarged would spread over columns 20 and 21.
    EXPECT_EQ(image.pixelColor(21, 16).alpha(), 255);
    EXPECT_EQ(image.pixelColor(20, 16).alpha(), 0);
    EXPECT_EQ(image.pixelColor(22, 16).alpha(), 0);
}

TEST(Marquee, RestartsOnlyWhenTheIdentityTextChanges)
{
    ScopedVirtualScheduler scheduler;
    auto *text = new KitLabel(QStringLiteral("A rather long title — An artist"), Typeface::text(13), Qt::white);
    Marquee marquee(QStringLiteral("one"), text);
    marquee.resize(80, 20);
    showOffscreen(marquee);
    ASSERT_TRUE(marquee.overflows());
    scheduler->advance(3000);
    ASSERT_LT(marquee.offset(), 0);

    marquee.resize(80, 30); // the width is unchanged
    settleWidgets();
    EXPECT_LT(marquee.offset(), 0);

    marquee.setKey(QStringLiteral("two"));
    EXPECT_EQ(marquee.offset(), 0);
    scheduler->advance(1300);
    EXPECT_EQ(marquee.offset(), 0) << "waits the start delay again";
    // The identity starts with the key and ends with the width. The height is not its last part,
    // in line with the resize from 20 to 30 above, which left the scroll running.
    EXPECT_TRUE(marquee.identity().startsWith(QStringLiteral("two|")));
    EXPECT_TRUE(marquee.identity().endsWith(QStringLiteral("|80")));
}

TEST(Visualizer, IsNineteenAndAHalfPointsWideForFourBars)
{
    Visualizer visualizer(false, Qt::white, 4, 14);
    // Four bars of 3 points and three gaps of 2.5: 12 + 7.5 = 19.5. There is no gap after the last
    // bar.
    EXPECT_DOUBLE_EQ(visualizer.canvasSize().width(), 19.5);
    EXPECT_DOUBLE_EQ(visualizer.canvasSize().height(), 14);
}

TEST(Visualizer, RestingBarsAreFlatPillsCentredInTheHeight)
{
    ScopedVirtualScheduler scheduler;
    for (bool active : {false, true}) {
        Visualizer visualizer(active, Qt::white, 4, 20);
        // Time 0 stands for rest, even in an active visualiser. The sines alone would not give
        // flat bars there: bar 1 would come to about 16.6 points in a height of 20.
        for (int i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(visualizer.barHeight(i, 0), 3.5);
        if (active)
            continue;
        visualizer.resize(visualizer.sizeHint());
        const QImage image = renderToPng(visualizer, QStringLiteral("visualizer-idle"));
        const auto [top, bottom] = opaqueSpan(image, int(1.5 * kPictureScale));
        // A pill of 3.5 points centred in 20 runs from (20 - 3.5) / 2 = 8.25 to 11.75. The span's
        // bottom is the last opaque pixel itself, hence the + 1 on the next line.
        EXPECT_NEAR(top, 8.25 * kPictureScale, 1);
        EXPECT_NEAR(bottom + 1, 11.75 * kPictureScale, 1);
    }
}

TEST(Visualizer, PlayingBarsFollowTwoSinesOnFifteenTicksASecond)
{
    ScopedVirtualScheduler scheduler;
    Visualizer visualizer(true, Qt::white, 4, 24);
    // Fixing the epoch makes the frame time, and so the heights, independent of when the test
    // runs.
    visualizer.setEpoch(800000000.0);
    visualizer.resize(visualizer.sizeHint());
    scheduler->advance(1000);
    const double t = 800000000.0 + 1.0; // the fifteenth tick
    EXPECT_DOUBLE_EQ(visualizer.frameTime(), t);

    const QImage image = renderToPng(visualizer, QStringLiteral("visualizer-playing"));
    for (int i = 0; i < 4; ++i) {
        // The weights 0.65 and 0.35 add up to 1, so the sum stays between 0 and 1 and the height
        // between 3.5 and 24. Each bar is 1.1 radians ahead of the one before in the first sine,
        // 0.66 in the second.
        const double expected
            = (std::abs(std::sin(3.4 * t + 1.1 * i)) * 0.65 + std::abs(std::sin(1.9 * t + 1.1 * i * 0.6)) * 0.35)
                * (24 - 3.5)
            + 3.5;
        // (The view takes t within the sines' common period, 10π s: near 8e8 s that moves the
        // heights by some millionths of a point.)
        EXPECT_NEAR(visualizer.barHeight(i, t), expected, 1e-4);
        // Bars repeat every 5.5 points and 1.5 is the middle of one, which at scale 2 gives
        // columns 3, 14, 25 and 36. The middle is measured because the rounded ends are shorter at
        // the sides.
        const int x = int(((3 + 2.5) * i + 1.5) * kPictureScale);
        const auto [top, bottom] = opaqueSpan(image, x);
        EXPECT_NEAR((bottom + 1 - top) / kPictureScale, expected, 0.75) << "bar " << i << " " << top << " " << bottom;
        EXPECT_NEAR((top + bottom + 1) / 2.0 / kPictureScale, 12, 0.6) << "centred";
    }
}

TEST(Visualizer, AFreshPlayingVisualiserDrawsItsFirstFrameInMotion)
{
    ScopedVirtualScheduler scheduler;
    const QDateTime now = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53), Qt::UTC);
    // The wall clock is tied to the scheduler, so advancing virtual time moves it too. The restart
    // at the end relies on this.
    ScopedWallClock clock(now, &*scheduler);
    Visualizer visualizer(true, Qt::white, 4, 24);
    visualizer.resize(visualizer.sizeHint());
    const double t = ReferenceDate::fromDateTime(now);
    EXPECT_DOUBLE_EQ(visualizer.frameTime(), t) << "before the first tick";

    // No time has passed: the bars already stand at their heights for now, not flat.
    const QImage image = renderToPng(visualizer, QStringLiteral("visualizer-first-frame"));
    qreal lowest = 24, highest = 0;
    for (int i = 0; i < 4; ++i) {
        const auto [top, bottom] = opaqueSpan(image, int(((3 + 2.5) * i + 1.5) * kPictureScale));
        const qreal drawn = (bottom + 1 - top) / kPictureScale;
        EXPECT_NEAR(drawn, visualizer.barHeight(i, t), 0.75) << "bar " << i;
        lowest = qMin(lowest, drawn);
        highest = qMax(highest, drawn);
    }
    // Comparing each bar with barHeight would also pass if both were flat, so the bars must differ
    // among themselves as well.
    EXPECT_GT(highest - lowest, 2) << "bars of different heights";

    // Stopped and started again later, it starts from that moment.
    visualizer.setActive(false);
    EXPECT_EQ(visualizer.frameTime(), 0);
    scheduler->advance(5000);
    visualizer.setActive(true);
    // The time is read afresh on starting: after a pause of 5 s it is t + 5, not the t at which it
    // stopped.
    EXPECT_DOUBLE_EQ(visualizer.frameTime(), t + 5);
}

TEST(Visualizer, AnInactiveVisualiserSchedulesNothing)
{
    ScopedVirtualScheduler scheduler;
    Visualizer visualizer(true, Qt::white, 4, 14);
    // An active visualiser schedules its ticks without being shown, unlike the marquee. This check
    // also keeps the one after setActive(false) from passing for nothing.
    EXPECT_TRUE(scheduler->hasPending());
    visualizer.setActive(false);
    EXPECT_FALSE(scheduler->hasPending());
}

// The bars are laid from cached images on whole device pixels: at any scale, place and time
// they must look as the bars filled as shapes where they stand, and a painter the images
// cannot take 1:1 (rotated) still gets the bars.
TEST(Visualizer, BarsLaidFromImagesLookAsTheShapesFilledInPlace)
{
    struct Case
    {
        const char *name;
        qreal ratio; // device pixels a point
        QTransform transform;
        QPointF origin;
    };
    const Case cases[] = {
        {"one pixel a point", 1, {}, {2, 3}},
        {"two pixels a point", 2, {}, {2, 3}},
        {"one and a half, off the pixel grid", 1.5, {}, {2.3, 3.7}},
        {"scaled by the painter", 1, QTransform::fromScale(1.75, 1.75), {1.1, 2.6}},
        {"rotated", 1, QTransform().translate(30, 0).rotate(90), {2, 3}},
    };
    Visualizer visualizer(true, QColor(120, 140, 255), 4, 14);
    for (const Case &c : cases) {
        // Time 0 covers the flat pills; the others give bars of varied, fractional heights, where
        // rounding to device pixels matters.
        for (const double t : {0.0, 800000000.37, 800000003.91, 800000011.2}) {
            // Forty points a side hold the bars in each case. Rotated, a point (x, y) lands at (30
            // - y, x), so bars at x 2 to 21.5 and y 3 to 17 fill x 13 to 27 and y 2 to 21.5.
            const QSize size(int(std::ceil(40 * c.ratio)), int(std::ceil(40 * c.ratio)));
            auto canvas = [&] {
                QImage image(size, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(c.ratio);
                image.fill(Qt::black);
                return image;
            };
            QImage laid = canvas();
            {
                // The painter has a block of its own so that it has finished with the image before
                // the pixels are read.
                QPainter painter(&laid);
                painter.setTransform(c.transform);
                visualizer.paintCanvas(painter, c.origin, t);
            }
            QImage filled = canvas();
            {
                QPainter painter(&filled);
                painter.setTransform(c.transform);
                painter.setRenderHint(QPainter::Antialiasing);
                for (int i = 0; i < 4; ++i) {
                    // The heights come from the visualiser itself, so only the way the bars are
                    // drawn is compared here, not their motion.
                    const qreal h = visualizer.barHeight(i, t);
                    const QRectF bar(c.origin.x() + (Visualizer::kBarWidth + Visualizer::kGap) * i,
                        c.origin.y() + (14 - h) / 2, Visualizer::kBarWidth, h);
                    painter.fillPath(
                        ContinuousShape::roundedRect(bar, Visualizer::kBarWidth / 2), QColor(120, 140, 255));
                }
            }
            // Edges on sixteenths of a pixel, and the rasterizer's own rounding of a shape drawn
            // elsewhere: a tenth of full at most, where a whole pixel's shift would show as all.
            int worst = 0;
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width(); ++x) {
                    const QRgb a = laid.pixel(x, y), b = filled.pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                        std::abs(qBlue(a) - qBlue(b))});
                }
            }
            EXPECT_LE(worst, 24) << c.name << " at " << t;
        }
    }
}

TEST(VerticalHairline, IsOnePointWideWithSixPointsOfPadding)
{
    QWidget row;
    row.resize(40, 40);
    row.setAutoFillBackground(false);
    auto *layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    // Only the horizontal alignment is given: the hairline keeps its own width but is stretched to
    // the full 40 points of the row, so its padding can be measured from both ends.
    layout->addWidget(new VerticalHairline, 0, Qt::AlignHCenter);
    const QImage image = renderToPng(row, QStringLiteral("hairline"), Qt::black);
    QList<int> lit;
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixelColor(x, 20 * 2).red() > 0)
            lit << x;
    }
    ASSERT_EQ(lit.size(), 2) << "one point at scale 2";
    // White at 10 % over black gives a red of about 25.5. The probes below sit half a point either
    // side of y 6 and y 34, where the line starts and ends.
    EXPECT_NEAR(image.pixelColor(lit[0], 40).red(), 255 * 0.1, 2);
    EXPECT_EQ(image.pixelColor(lit[0], int(5.5 * 2)).red(), 0) << "6 points clear above";
    EXPECT_GT(image.pixelColor(lit[0], int(6.5 * 2)).red(), 0);
    EXPECT_EQ(image.pixelColor(lit[0], int(34.5 * 2)).red(), 0) << "6 points clear below";
    EXPECT_GT(image.pixelColor(lit[0], int(33.5 * 2)).red(), 0);
}

TEST(RenderableScrollView, UnderTheRenderFlagShowsAllContentUnclipped)
{
    {
        // The flag holds only within this block, so the view built after it gets a real scroll
        // area.
        ScopedRenderMode render;
        RenderableScrollView view(Qt::Vertical, new Block(QSize(100, 300), Qt::red));
        EXPECT_EQ(view.scrollArea(), nullptr);
        view.adjustSize();
        EXPECT_GE(view.height(), 300);
    }
    RenderableScrollView scrolling(Qt::Vertical, new Block(QSize(100, 300), Qt::red));
    ASSERT_NE(scrolling.scrollArea(), nullptr);
    EXPECT_EQ(scrolling.scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff) << "indicators hidden";
}

TEST(RenderableScrollView, WheelStepsWithinAFrameOfTheLastScrollAreMergedIntoOneScrollAtTheNextFrame)
{
    ScopedVirtualScheduler scheduler;
    struct Flick
    {
        const char *name;
        int steps;
        qint64 gapMs; // between two steps
        int scrolls;
    };
    // Twelve steps 4 ms apart last 44 ms. With a frame of 16 ms, for example, they scroll at 0,
    // 16, 32 and 48 ms. That count depends on kWheelFrameMs, while the third case takes its gap
    // from the constant.
    const Flick flicks[] = {
        {"steps at once: the first at once, the rest at the next frame", 10, 0, 2},
        {"steps faster than frames: one scroll a frame", 12, 4, 4},
        {"steps a frame apart: each scrolls at once", 5, RenderableScrollView::kWheelFrameMs, 5},
    };
    for (const Flick &flick : flicks) {
        SCOPED_TRACE(flick.name);
        // The content is far taller than the steps can travel. Reaching the end would clamp the
        // bar's value and spoil both the count and the distance.
        RenderableScrollView view(Qt::Vertical, new Block(QSize(100, 30000), Qt::red));
        view.resize(100, 100);
        showOffscreen(view);
        QScrollBar *bar = view.scrollArea()->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0);
        int scrolls = 0;
        QObject::connect(bar, &QScrollBar::valueChanged, &view, [&] { ++scrolls; });
        QWidget *viewport = view.scrollArea()->viewport();
        for (int step = 0; step < flick.steps; ++step) {
            if (step > 0)
                scheduler->advance(flick.gapMs);
            // An angle delta of -120 is one notch of an ordinary wheel downwards. The pixel delta
            // is left empty, so the distance has to come from the angle.
            QWheelEvent wheel(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(viewport, &wheel);
            EXPECT_TRUE(wheel.isAccepted()) << "the list's own, never the notch's";
        }
        // The last steps may still be waiting for their frame; this lets them land before anything
        // is counted.
        scheduler->advance(3 * RenderableScrollView::kWheelFrameMs);
        EXPECT_EQ(scrolls, flick.scrolls);
        // Merged or not, the list goes as far as every step takes it.
        EXPECT_EQ(bar->value(), flick.steps * QApplication::wheelScrollLines() * bar->singleStep());
    }

    // A list that fits leaves the wheel to what is behind it.
    RenderableScrollView fits(Qt::Vertical, new Block(QSize(100, 50), Qt::red));
    fits.resize(100, 100);
    showOffscreen(fits);
    QWidget *viewport = fits.scrollArea()->viewport();
    QWheelEvent wheel(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
    // A Qt event starts out accepted, so a false here means the wheel was actively refused.
    EXPECT_FALSE(wheel.isAccepted());
}
