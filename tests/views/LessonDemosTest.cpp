// The lesson cartoons: the miniature notch's sizes, each cycle's first frame and length, the
// instants the lessons rely on, the looping stage on virtual time, and the fixed frames.
#include "views/onboarding/LessonDemos.h"
#include "ViewTesting.h"
#include "support/VirtualScheduler.h"
#include "views/onboarding/LessonDemoStage.h"

#include <QPainter>
#include <gtest/gtest.h>

using Demo = OnboardingFlow::LessonDemo;

namespace {

// QColor::value() is the brightest of the three channels, so an opaque (8, 8, 8) passes while (9,
// 0, 0) or a half-transparent black does not.
bool isBlackish(const QColor &color)
{
    return color.alpha() == 255 && color.value() <= 8;
}

} // namespace

// The first three rows lie on straight lines: 15 points of height, half of the 30 between 14 and
// 44, add 13 to the width (76 + 13 = 89) and 2 to the radius (4 + 2 = 6). The 60-point row repeats
// the values for 44, where growth stops.
TEST(MiniNotch, GrowsWiderAndRounderAsItOpensUpTo44Points)
{
    const struct
    {
        qreal height, width, bottomRadius;
    } cases[] = {{14, 76, 4}, {29, 89, 6}, {44, 102, 8}, {60, 102, 8}};
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(MiniNotch::width(c.height), c.width) << c.height;
        EXPECT_DOUBLE_EQ(MiniNotch::bottomRadius(c.height), c.bottomRadius) << c.height;
    }
}

TEST(LessonDemos, EachCycleStartsClosedWithNothingShownAndLastsItsLongestTrack)
{
    const OpenDemo::Frame open = OpenDemo::at(0);
    EXPECT_EQ(open.pointer, 0);
    EXPECT_EQ(open.contents, 0);
    EXPECT_EQ(open.height, 14);
    const SwipeDemo::Frame swipe = SwipeDemo::at(0);
    EXPECT_EQ(swipe.hand, 0);
    EXPECT_EQ(swipe.swapped, 0);
    const DropDemo::Frame drop = DropDemo::at(0);
    EXPECT_EQ(drop.file, 0);
    EXPECT_EQ(drop.tray, 0);
    EXPECT_EQ(drop.height, 14);
    EXPECT_NEAR(OpenDemo::cycleSeconds(), 3.3, 1e-9);
    EXPECT_NEAR(SwipeDemo::cycleSeconds(), 2.2, 1e-9);
    EXPECT_NEAR(DropDemo::cycleSeconds(), 2.8, 1e-9);
    // The next cycle starts again from the first frame.
    EXPECT_NEAR(OpenDemo::at(3.3).pointer, 0, 1e-9);
    // 2.8 + 1.0 falls one second into the second cycle, so it must give the frame of 1.0. The
    // tolerance is there because the wrapped time need not be the very same double.
    EXPECT_NEAR(DropDemo::at(2.8 + 1.0).fileY, DropDemo::at(1.0).fileY, 1e-9);

    // Drawn at time 0, nothing but the closed notch shows: the stage is clear outside it.
    for (const Demo demo : {Demo::open, Demo::swipe, Demo::drop}) {
        // Two pixels to the point, with the painter scaled to match: the stage draws in points,
        // while the scan below counts pixel rows.
        QImage image(356 * 2, 68 * 2, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.scale(2, 2);
        const QRectF rect(0, 0, 356, 68);
        switch (demo) {
        case Demo::open:
            OpenDemo::stage(painter, rect, OpenDemo::at(0));
            break;
        case Demo::swipe:
            SwipeDemo::stage(painter, rect, SwipeDemo::at(0));
            break;
        case Demo::drop:
            DropDemo::stage(painter, rect, DropDemo::at(0));
            break;
        }
        painter.end();
        // Below the closed notch (and, for the swipe, below its trackpad line), nothing.
        const int firstClearRow = demo == Demo::swipe ? 45 * 2 : (7 + 14 + 2) * 2;
        // The scan starts at pixel row 46 for the open and drop lessons, (7 + 14 + 2) × 2, and at
        // row 90 for the swipe. The image began fully transparent, so a single faint pixel from
        // there down fails the test.
        int drawn = 0;
        for (int y = firstClearRow; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                drawn += image.pixelColor(x, y).alpha() > 0 ? 1 : 0;
        EXPECT_EQ(drawn, 0) << int(demo);
    }
}

TEST(LessonDemos, TheTracksReachTheirMarksWhenTheLessonsSayTheyDo)
{
    EXPECT_NEAR(OpenDemo::at(1.1).pointerY, 17, 0.2) << "the pointer is on the notch by 1.1 s";
    EXPECT_NEAR(OpenDemo::at(1.35).height, 14, 1e-9) << "the notch waits for the pointer";
    EXPECT_NEAR(OpenDemo::at(1.85).height, 43, 0.2) << "the notch at 43 pt after its spring";
    EXPECT_NEAR(OpenDemo::at(2.0).contents, 1, 1e-9);
    EXPECT_NEAR(OpenDemo::at(3.25).height, 14, 0.3) << "and closed again";
    EXPECT_NEAR(SwipeDemo::at(0.4).handX, 40, 1e-9);
    EXPECT_NEAR(SwipeDemo::at(1.0).handX, -40, 1e-9);
    EXPECT_NEAR(SwipeDemo::at(1.25).swapped, 1, 0.05) << "the second cover is in";
    // 0.05 s before the end is the middle of the 0.1 s way back from 1 to 0, hence 0.5.
    EXPECT_NEAR(SwipeDemo::at(2.2 - 0.05).swapped, 0.5, 1e-9) << "the first snaps back in the last 0.1 s";
    EXPECT_NEAR(DropDemo::at(1.0).fileY, 15, 1e-9) << "the file is in the notch by 1.0 s";
    EXPECT_NEAR(DropDemo::at(1.25).fileScale, 0.5, 1e-9);
    EXPECT_NEAR(DropDemo::at(1.25).file, 0, 1e-9);
    EXPECT_NEAR(DropDemo::at(1.35).height, 34, 0.5);
    EXPECT_NEAR(DropDemo::at(1.35).tray, 1, 1e-9);
}

TEST(LessonDemoStage, LoopsOnFrameTicksFromTheStartOfEachCycle)
{
    // Declared before the stage, so virtual time is in force when the stage is built and still
    // there when it is destroyed.
    ScopedVirtualScheduler scheduler;
    LessonDemoStage stage(Demo::swipe);
    stage.resize(356, 68);
    showOffscreen(stage);
    scheduler->advance(1000);
    EXPECT_NEAR(stage.cycleTime(), 1.0, 0.02);
    // 2300 ms in all, less one swipe cycle of 2.2 s, leaves about 0.1 s; a stage that did not wrap
    // would read about 2.3.
    scheduler->advance(1300);
    EXPECT_LT(stage.cycleTime(), 0.2) << "a new cycle began";
    stage.hide();
    EXPECT_EQ(stage.cycleTime(), 0);
}

TEST(LessonDemoStage, UnderTheRenderFlagEachDemonstrationShowsItsFixedFrame)
{
    // Set before the stages are built. With the flag on, a stage stays at cycle time 0 yet draws a
    // chosen frame, not the bare closed notch of time 0.
    ScopedRenderMode render;
    ScopedVirtualScheduler scheduler;
    const struct
    {
        Demo demo;
        const char *name;
    } cases[]
        = {{Demo::open, "lesson-demo-open"}, {Demo::swipe, "lesson-demo-swipe"}, {Demo::drop, "lesson-demo-drop"}};
    for (const auto &c : cases) {
        LessonDemoStage stage(c.demo);
        stage.resize(356, 68);
        const QImage image = renderToPng(stage, QString::fromLatin1(c.name), Qt::black);
        EXPECT_EQ(stage.cycleTime(), 0) << "nothing runs";
        switch (c.demo) {
        case Demo::open:
            // The opened notch (43 pt) reaches down to y = 50 in its middle.
            EXPECT_TRUE(isBlackish(pixelAt(image, {178, 7 + 40})));
            break;
        case Demo::swipe:
            // Half-way between the covers: the window's left half shows the first, its right half the second.
            EXPECT_GT(pixelAt(image, {178 - 59 + 3, 8 + 7}).red(), 200);
            // The two samples, at x = 122 and x = 130, lie 8 points apart on the same row, on
            // either side of the line where the covers meet.
            EXPECT_GT(pixelAt(image, {178 - 59 + 11, 8 + 7}).blue(), 200);
            break;
        case Demo::drop:
            EXPECT_TRUE(isBlackish(pixelAt(image, {178, 7 + 28})));
            break;
        }
    }
}
