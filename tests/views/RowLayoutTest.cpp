// The one rule by which a row fits its parts into its width: the least important part gives
// way first, a text elides to its least width before a whole part goes, and the name is never
// left out.
#include "views/kit/RowLayout.h"

#include <gtest/gtest.h>

namespace {

// A to-do's parts: check (20), title (natural 150, least 40), badge (40), star (16).
QList<RowLayout::Part> todoParts()
{
    return {{20, 20, 3, false, 0}, {150, 40, 0, true, 4}, {40, 40, 2, false, 0}, {16, 16, 1, false, 0}};
}

} // namespace

TEST(RowLayout, TheLeastImportantPartGivesWayFirstAndTheNameStays)
{
    // Spacing 7: at its natural width the row needs 20 + 150 + 4 + 40 + 16 + 3 × 7 = 251.
    const struct
    {
        qreal width;
        QList<bool> shown; // check, title, badge, star
        qreal title;
    } cases[] = {
        {300, {true, true, true, true}, 150},
        {251, {true, true, true, true}, 150},
        {200, {true, true, true, true}, 99}, // the title elides, the rest stays
        {141, {true, true, true, true}, 40}, // the title at its least
        {140, {true, true, true, false}, 62}, // the star goes, the title has its room back
        {118, {true, true, true, false}, 40},
        {117, {true, true, false, false}, 86}, // then the badge
        {71, {true, true, false, false}, 40},
        {70, {false, true, false, false}, 66}, // then the check button
        {20, {false, true, false, false}, 16}, // the title, cut down, is never left out
        {0, {false, true, false, false}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        const QList<RowLayout::Placed> placed = RowLayout::lay(todoParts(), 10, c.width, 7);
        ASSERT_EQ(placed.size(), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(placed[i].shown, c.shown[i]) << i;
        EXPECT_DOUBLE_EQ(placed[1].width, c.title);
        // Everything shown lies inside the row, in order, the trailing parts at its end.
        qreal right = 10;
        for (const RowLayout::Placed &part : placed) {
            if (!part.shown)
                continue;
            EXPECT_GE(part.left, right - 1e-9);
            right = part.left + part.width;
        }
        EXPECT_LE(right, 10 + std::max<qreal>(c.width, c.title) + 1e-9);
        if (c.width >= 71 && placed[3].shown) {
            EXPECT_DOUBLE_EQ(placed[3].left + placed[3].width, 10 + c.width);
        }
    }
}

TEST(RowLayout, ATextElidesToItsLeastBeforeAWholePartGoes)
{
    // Name (100, least 30), a company name that elides (80, least 20, importance 1), a price
    // shown whole or not at all (50, importance 2); no spacing.
    const QList<RowLayout::Part> parts {{100, 30, 0, true, 0}, {80, 20, 1, false, 0}, {50, 50, 2, false, 0}};
    const QList<RowLayout::Placed> squeezed = RowLayout::lay(parts, 0, 130, 0);
    EXPECT_TRUE(squeezed[1].shown);
    EXPECT_DOUBLE_EQ(squeezed[1].width, 50) << "elided only as far as the name's least width needs";
    EXPECT_DOUBLE_EQ(squeezed[0].width, 30);
    EXPECT_TRUE(squeezed[2].shown);
    const QList<RowLayout::Placed> narrower = RowLayout::lay(parts, 0, 90, 0);
    EXPECT_FALSE(narrower[1].shown);
    EXPECT_TRUE(narrower[2].shown);
    EXPECT_DOUBLE_EQ(narrower[0].width, 40);
}
