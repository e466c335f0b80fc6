// Other programs' windows between Qt's scaled space and the X server's pixels.
#include "platform/ScreenScales.h"

#include <gtest/gtest.h>

namespace {

// A 1440 × 900 pixel screen at scale 2 (720 × 450 in Qt), and right of it a 1920 × 1080 one at
// scale 1, which Qt keeps at the server's x = 1440.
const ScreenScales kScreens({{QRect(0, 0, 720, 450), 2}, {QRect(1440, 0, 1920, 1080), 1}});

TEST(ScreenScales, PointsAndFramesScaleFromTheCornerOfTheScreenThatHoldsThem)
{
    const struct
    {
        QRect qt;
        QRect device;
    } cases[] = {
        {QRect(0, 0, 360, 450), QRect(0, 0, 720, 900)}, // left half of the scaled screen
        {QRect(100, 50, 201, 101), QRect(200, 100, 402, 202)},
        {QRect(1540, 100, 800, 600), QRect(1540, 100, 800, 600)}, // the unscaled screen
    };
    for (const auto &c : cases) {
        EXPECT_EQ(kScreens.toDevice(c.qt), c.device) << c.qt.x();
        EXPECT_EQ(kScreens.fromDevice(c.device), c.qt) << c.qt.x();
        EXPECT_EQ(kScreens.toDevice(c.qt.topLeft()), c.device.topLeft()) << c.qt.x();
    }
}

TEST(ScreenScales, OffEveryScreenTheFirstScreenScalesAndWithoutScreensNothingChanges)
{
    EXPECT_EQ(kScreens.toDevice(QPoint(-10, 900)), QPoint(-20, 1800));
    EXPECT_EQ(kScreens.fromDevice(QRect(-20, 1800, 40, 40)), QRect(-10, 900, 20, 20));
    const ScreenScales none({});
    EXPECT_EQ(none.toDevice(QRect(5, 6, 7, 8)), QRect(5, 6, 7, 8));
    EXPECT_EQ(none.fromDevice(QRect(5, 6, 7, 8)), QRect(5, 6, 7, 8));
}

} // namespace
