// The program's logo at large and small sizes.
#include "views/kit/AppMark.h"
#include "ViewTesting.h"

#include <gtest/gtest.h>

TEST(AppMark, MeasuresFollowTheSizeAt128)
{
    // The lengths grow with the size: the island is 0.6 · 128 = 76.8 wide and 0.2 · 128 = 25.6
    // high. The lens centre follows the island, at 0.48 · 25.6 = 12.288.
    const AppMark::Metrics m = AppMark::Metrics::forSize(128);
    EXPECT_TRUE(m.detailed);
    EXPECT_NEAR(m.cornerRadius, 28.6336, 1e-9);
    EXPECT_NEAR(m.islandWidth, 76.8, 1e-9);
    EXPECT_NEAR(m.islandHeight, 25.6, 1e-9);
    EXPECT_NEAR(m.islandTopRadius, 7.68, 1e-9);
    EXPECT_NEAR(m.islandBottomRadius, 13.312, 1e-9);
    EXPECT_NEAR(m.lensDiameter, 4.352, 1e-9);
    EXPECT_NEAR(m.lensCentreY, 12.288, 1e-9);
    // The rim does not scale: it is 0.75 here and at size 16 alike.
    EXPECT_EQ(m.rimWidth, 0.75);
    EXPECT_NEAR(m.markShadowRadius, 4.48, 1e-9);
    EXPECT_NEAR(m.markShadowOffset, 1.92, 1e-9);
}

TEST(AppMark, DropsItsDetailBelowSixtyFourPoints)
{
    // 64 itself still has the detail, so 63.9 tests the first side of the limit on which it goes.
    const AppMark::Metrics at64 = AppMark::Metrics::forSize(64), below = AppMark::Metrics::forSize(63.9),
                           tiny = AppMark::Metrics::forSize(16);
    EXPECT_TRUE(at64.detailed);
    EXPECT_GT(at64.markShadowOpacity, 0);
    EXPECT_GT(at64.islandShadowOpacity, 0);
    EXPECT_FALSE(below.detailed);
    EXPECT_EQ(below.markShadowOpacity, 0);
    EXPECT_EQ(below.islandShadowOpacity, 0);
    // Without detail the island takes larger shares of the tile, 0.26 high and 0.62 wide instead
    // of 0.2 and 0.6.
    EXPECT_NEAR(below.islandHeight, 0.26 * 63.9, 1e-9);
    EXPECT_NEAR(below.islandWidth, 0.62 * 63.9, 1e-9);
    EXPECT_EQ(tiny.rimWidth, 0.75);
}

TEST(AppMark, DrawsALightTileWithABlackIslandAndALensAt128)
{
    QWidget frame; // room for the shadow
    auto *mark = new AppMark(128, &frame);
    mark->move(0, 0);
    frame.resize(128 + 12, 128 + 12);
    EXPECT_EQ(mark->size(), QSize(128, 128));
    const QImage image = renderToPng(frame, QStringLiteral("app-mark-128"));
    EXPECT_GT(pixelAt(image, {64, 129.5}).alpha(), 20) << "the mark's shadow below it";
    EXPECT_EQ(pixelAt(image, {1, 1}).alpha(), 0) << "rounded corner";
    const QColor tile = pixelAt(image, {64, 100});
    EXPECT_GT(tile.red(), 180);
    EXPECT_EQ(tile.alpha(), 255);
    // The island spans 64 ± 38.4, that is 25.6 to 102.4, and the lens is only 4.352 across, so x =
    // 40 meets plain black.
    EXPECT_LT(pixelAt(image, {40, 6}).red(), 40) << "island, left of the lens";
    const QColor lens = pixelAt(image, {64, 12.288});
    EXPECT_NEAR(lens.red(), 46, 12);
    // The island ends at 25.6, so 27 is just past its lower edge.
    EXPECT_GT(pixelAt(image, {64, 27}).red(), 120) << "tile below the island";
    EXPECT_GT(pixelAt(image, {64, 0.2}).red(), 150) << "the rim's bright top edge over the island";
}

TEST(AppMark, AtThirtyTwoPointsIsAPlainNotchOnTheTile)
{
    AppMark mark(32);
    const QImage image = renderToPng(mark, QStringLiteral("app-mark-32"));
    // 8.32 points. The lens would sit at 0.48 of this height if it were drawn, so that is where
    // the next check looks for black.
    const qreal h = 0.26 * 32;
    EXPECT_LT(pixelAt(image, {16, h * 0.48}).red(), 30) << "no lens: the island stays black";
    EXPECT_GT(pixelAt(image, {16, h + 2}).red(), 150);
    EXPECT_EQ(mark.graphicsEffect(), nullptr) << "no shadow";
    // Island 0.62 · 32 = 19.84 wide: its straight sides stand 0.3 · h in from its edges.
    EXPECT_LT(pixelAt(image, {16 - 6, 3}).red(), 40);
    // x = 4.5 lies outside the island, whose left edge is at 16 - 9.92 = 6.08, so the tile shows.
    EXPECT_GT(pixelAt(image, {16 - 11.5, 5}).red(), 150);
}
