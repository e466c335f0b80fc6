/*
 * Checks how a snap zone, given as fractions of the screen, becomes a window frame in whole
 * points. Tests look a zone up by layout and id, ask it for its frame within a visible area and a
 * gap, and compare the result with worked numbers. Zones are laid out from the top while frames
 * count y from the bottom, so each frame is flipped. Later tests cover the layout names and zone
 * references as hash keys.
 */
#include "core/SnapLayouts.h"

#include <QHash>
#include <gtest/gtest.h>

namespace {

struct ZoneCase
{
    SnapTemplate layout;
    const char *zone;
    double gap;
    QRectF expected;
};

// Ids are unique only within a layout. An unknown one records a failure and yields a default zone,
// so the remaining cases still run.
SnapZone zoneOf(SnapTemplate layout, const QString &id)
{
    for (const SnapZone &zone : snapZones(layout)) {
        if (zone.id == id)
            return zone;
    }
    ADD_FAILURE() << "no zone " << id.toStdString();
    return {};
}

void expectFrames(const QRectF &visibleFrame, const std::vector<ZoneCase> &cases)
{
    for (const ZoneCase &c : cases) {
        const QRectF frame = zoneOf(c.layout, QString::fromLatin1(c.zone)).frame(visibleFrame, c.gap);
        // Prints the actual numbers because one case list covers many zones and a failure would
        // otherwise not show which edge is off.
        EXPECT_EQ(frame, c.expected) << toString(c.layout).toStdString() << " " << c.zone << " gap " << c.gap
                                     << ": got " << frame.x() << "," << frame.y() << "," << frame.width() << ","
                                     << frame.height();
    }
}

} // namespace

// Edges are rounded outward, low ones down and high ones up. The top row of fancy takes 0.42 of
// 875 = 367.5, so "tl" runs from 507.5 to 875 and becomes y 507, height 368. "bl" ends at 507.5,
// rounded up to 508, so the two overlap by one point.
TEST(SnapZoneFrame, MapsZonesToIntegralFramesGrowingOutward)
{
    const QRectF screen(0, 0, 1440, 875);
    expectFrames(screen,
        {
            {SnapTemplate::fancy, "tl", 0, QRectF(0, 507, 480, 368)},
            {SnapTemplate::fancy, "tc", 0, QRectF(480, 507, 480, 368)},
            {SnapTemplate::fancy, "bl", 0, QRectF(0, 0, 720, 508)},
            {SnapTemplate::fancy, "br", 0, QRectF(720, 0, 720, 508)},
            {SnapTemplate::quarters, "tl", 0, QRectF(0, 437, 720, 438)},
            {SnapTemplate::focus, "main", 0, QRectF(0, 0, 960, 875)},
            {SnapTemplate::focus, "tr", 0, QRectF(960, 437, 480, 438)},
            {SnapTemplate::fullScreen, "all", 0, screen},
        });
}

// For "tl" the left border takes 10 and the inner edge 5, so the width is 480-10-5 = 465. Its
// lower edge is 507.5+5 = 512.5, rounded down to 512, and its top 875-10 = 865, which leaves a
// height of 353. "tc" has inner edges on both sides: 480-5-5 = 470.
TEST(SnapZoneFrame, KeepsAWholeGapAtBordersAndHalfAGapAtInnerEdges)
{
    expectFrames(QRectF(0, 0, 1440, 875),
        {
            {SnapTemplate::fancy, "tl", 10, QRectF(10, 512, 465, 353)},
            {SnapTemplate::fancy, "tc", 10, QRectF(485, 512, 470, 353)},
            {SnapTemplate::fancy, "bl", 10, QRectF(10, 10, 705, 493)},
            {SnapTemplate::splitScreen, "r", 10, QRectF(725, 10, 705, 855)},
            {SnapTemplate::fullScreen, "all", 10, QRectF(10, 10, 1420, 855)},
            // A negative or NaN gap counts as none.
            {SnapTemplate::fullScreen, "all", -4, QRectF(0, 0, 1440, 875)},
            {SnapTemplate::fullScreen, "all", std::nan(""), QRectF(0, 0, 1440, 875)},
        });
}

TEST(SnapZoneFrame, FlipsWithinAVisibleFrameOffsetByPanels)
{
    // A second screen right of the first, with a 48 pt dock at its bottom and a 25 pt
    // bar at its top: the flip uses the visible frame's own origin and height.
    const QRectF visible(1440, 48, 1920, 1007);
    expectFrames(visible,
        {
            {SnapTemplate::quarters, "tl", 0, QRectF(1440, 551, 960, 504)},
            {SnapTemplate::quarters, "br", 0, QRectF(2400, 48, 960, 504)},
            {SnapTemplate::splitScreen, "l", 8, QRectF(1448, 56, 948, 991)},
            {SnapTemplate::fancy, "tr", 0, QRectF(2720, 632, 640, 423)},
            {SnapTemplate::fullScreen, "all", 0, visible},
        });
}

TEST(SnapTemplates, ListLayoutsAndZonesInPickerOrder)
{
    QStringList names;
    for (SnapTemplate layout : allSnapTemplates())
        names << toString(layout) + ":" + snapTemplateTitle(layout) + ":" + QString::number(snapZones(layout).size());
    EXPECT_EQ(names,
        QStringList({"fancy:Fancy:5", "quarters:Quarters:4", "splitScreen:Split Screen:2", "focus:Focus:3",
            "fullScreen:Full Screen:1"}));

    const SnapZone bottomLeft = zoneOf(SnapTemplate::fancy, "bl");
    EXPECT_EQ(bottomLeft.unit.height(), 1 - 0.42); // 0.5800000000000001, not 0.58
    // Compared exactly, so the fraction must be computed as 2.0/3.0 and not typed as a rounded
    // decimal.
    EXPECT_EQ(zoneOf(SnapTemplate::focus, "main").unit.width(), 2.0 / 3.0);
}

// Display titles and partial names are refused: only the raw value, with its exact case, gives a
// layout.
TEST(SnapTemplates, AreCreatedOnlyFromExactRawValues)
{
    EXPECT_EQ(snapTemplateFromString("splitScreen"), SnapTemplate::splitScreen);
    EXPECT_EQ(snapTemplateFromString("fullScreen"), SnapTemplate::fullScreen);
    for (const char *other : {"Split Screen", "Fancy", "", "quarter"})
        EXPECT_EQ(snapTemplateFromString(other), std::nullopt) << other;
}

TEST(SnapZoneRef, KeysDifferByLayoutEvenWithEqualZoneIds)
{
    const SnapZoneRef fancyTopRight {SnapTemplate::fancy, zoneOf(SnapTemplate::fancy, "tr")};
    const SnapZoneRef focusTopRight {SnapTemplate::focus, zoneOf(SnapTemplate::focus, "tr")};
    EXPECT_NE(fancyTopRight, focusTopRight);
    // Equal keys would collapse into one entry. The lookup below builds a fresh reference, so it
    // also shows that equality and hash go by value.
    QHash<SnapZoneRef, int> frames {{fancyTopRight, 1}, {focusTopRight, 2}};
    EXPECT_EQ(frames.size(), 2);
    EXPECT_EQ(frames.value(SnapZoneRef {SnapTemplate::fancy, zoneOf(SnapTemplate::fancy, "tr")}), 1);
}
