// The Widgets page's arithmetic: the panel width on one display, the share of the display,
// the swap rule of a dragged preview tile and the order a reorder writes back.
#include "core/NookLayout.h"

#include <gtest/gtest.h>

namespace {

using NookLayout::Clamp;
using NookLayout::Fit;

constexpr qreal kDisplay = NookLayout::kStandInDisplayWidthPt;
constexpr qreal kNotch = NookLayout::kStandInNotchWidthPt;

NookLayout::IsEnabled enabledOnly(QList<NookSection> on)
{
    return [on](NookSection section) { return on.contains(section); };
}

} // namespace

TEST(NookLayout, TheStandInDisplayBoundsThePanelBetween516And1390)
{
    EXPECT_EQ(NookRow::minimumWidth(kNotch), 516);
    EXPECT_EQ(NookRow::maximumWidth(kNotch, kDisplay), 1390);
}

TEST(NookLayout, PanelWidthAndClamp)
{
    struct Case
    {
        const char *name;
        QList<qreal> widths;
        qreal notch;
        qreal display;
        Fit expected;
    };
    const Case cases[] = {
        // Music, calendar, mirror and to-do at 8, 7, 3 and 5 cells: 368 + 322 + 138 + 230 + 3 × 13 + 28.
        {"factory Desk", {368, 322, 138, 230}, kNotch, kDisplay, {1125, Clamp::none}},
        {"empty Desk", {}, kNotch, kDisplay, {516, Clamp::none}},
        {"mirror alone", {138}, 200, kDisplay, {516, Clamp::tooNarrow}},
        {"exactly the narrowest", {488}, kNotch, kDisplay, {516, Clamp::none}},
        {"exactly the widest", {1362}, kNotch, kDisplay, {1390, Clamp::none}},
        {"a point over the widest", {1363}, kNotch, kDisplay, {1390, Clamp::tooWide}},
        {"overfull", {460, 552, 460, 552}, kNotch, kDisplay, {1390, Clamp::tooWide}},
        // Widths are not rounded on the way.
        {"fractional widths", {300.25, 300.5}, kNotch, kDisplay, {641.75, Clamp::none}},
        // A display narrower than the narrowest panel: the narrowest wins.
        {"tiny display", {368, 322}, kNotch, 400, {516, Clamp::tooWide}},
        {"wider notch", {138}, 260, 1440, {576, Clamp::tooNarrow}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NookLayout::layout(c.widths, c.notch, c.display), c.expected) << c.name;
}

TEST(NookLayout, AStretchedOrSqueezedRowIsScaledByTheOpenedPanelsFactor)
{
    EXPECT_DOUBLE_EQ(NookRow::scale({138}, 200, kDisplay), (516.0 - 28) / 138);
    // Overfull: every widget narrowed by the same factor so the row is exactly the widest panel.
    const QList<qreal> overfull {460, 552, 460, 552};
    const qreal factor = NookRow::scale(overfull, kNotch, kDisplay);
    EXPECT_DOUBLE_EQ(factor, (1390.0 - 3 * 13 - 28) / 2024);
    EXPECT_DOUBLE_EQ(NookRow::scale({368, 322, 138, 230}, kNotch, kDisplay), 1);
}

TEST(NookLayout, PercentOfTheDisplayRoundsHalvesAwayFromZero)
{
    EXPECT_EQ(NookLayout::percentOfScreen(1125, kDisplay), "77%"); // 76.5…
    EXPECT_EQ(NookLayout::percentOfScreen(1, 200), "1%"); // 0.5
    EXPECT_EQ(NookLayout::percentOfScreen(3, 200), "2%"); // 1.5
    EXPECT_EQ(NookLayout::percentOfScreen(0.98, 200), "0%"); // 0.49
    EXPECT_EQ(NookLayout::percentOfScreen(516, 0), "0%");
}

TEST(NookLayout, TileGapAndDrawnWidthHaveFloors)
{
    EXPECT_DOUBLE_EQ(NookLayout::gap(0.5), 6.5);
    EXPECT_DOUBLE_EQ(NookLayout::gap(0.05), 1);
    EXPECT_DOUBLE_EQ(NookLayout::drawnWidth(8, 0.5, 1), 184);
    EXPECT_DOUBLE_EQ(NookLayout::drawnWidth(3, 0.5, 2), 138);
    EXPECT_DOUBLE_EQ(NookLayout::drawnWidth(3, 0.05, 1), 14);
}

TEST(NookLayout, ADraggedTileSwapsOnlyPastSixTenthsOfItsNeighboursStep)
{
    const QList<qreal> widths {100, 60, 80};
    const qreal gap = 5;
    using NookLayout::Swap;
    struct Case
    {
        const char *name;
        int index;
        qreal offset;
        std::optional<Swap> expected;
    };
    const qreal right = 0.6 * (gap + 60); // the middle tile's step, seen from the first
    const qreal left = 0.6 * (gap + 100); // the first tile's step, seen from the middle
    const Case cases[] = {
        {"exactly the share to the right", 0, right, std::nullopt},
        {"a hair more to the right", 0, right + 0.001, Swap {1, -65}},
        {"exactly the share to the left", 1, -left, std::nullopt},
        {"a hair more to the left", 1, -left - 0.001, Swap {0, 105}},
        {"middle tile to the right", 1, 0.6 * (gap + 80) + 1, Swap {2, -85}},
        {"first tile leftwards", 0, -1000, std::nullopt},
        {"last tile rightwards", 2, 1000, std::nullopt},
        {"no offset", 1, 0, std::nullopt},
        {"not on the Desk", 3, 1000, std::nullopt},
        {"a single tile", -1, 1000, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NookLayout::settleNeighbours(c.index, widths, gap, c.offset), c.expected) << c.name;
}

TEST(NookLayout, TheDeskAndTheWidgetsNotYetAdded)
{
    const QStringList order {"todo", "ai", "music", "nonsense", "meeting"};
    const auto enabled = enabledOnly({NookSection::music, NookSection::todo, NookSection::ai, NookSection::timer});
    EXPECT_EQ(NookLayout::sections(order, enabled, true),
        (QList<NookSection> {NookSection::todo, NookSection::music, NookSection::timer}));
    EXPECT_EQ(NookLayout::sections(order, enabled, false),
        (QList<NookSection> {NookSection::calendar, NookSection::shortcuts, NookSection::mirror, NookSection::notes,
            NookSection::sports, NookSection::stocks, NookSection::clipboard, NookSection::weather,
            NookSection::bluetooth}));
}

TEST(NookLayout, CommitRefillsTheDesksSlotsAndKeepsTheOthersInPlace)
{
    using S = NookSection;
    const QStringList factory {"music", "calendar", "shortcuts", "mirror", "todo", "notes", "timer", "ai", "meeting",
        "sports", "stocks", "clipboard", "weather", "bluetooth"};
    const auto factoryDesk = enabledOnly({S::music, S::calendar, S::mirror, S::todo});

    // The first two swapped: shortcuts, disabled, stays third; ai and meeting are dropped.
    EXPECT_EQ(NookLayout::commit({S::calendar, S::music, S::mirror, S::todo}, factory, factoryDesk),
        (QStringList {"calendar", "music", "shortcuts", "mirror", "todo", "notes", "timer", "sports", "stocks",
            "clipboard", "weather", "bluetooth"}));

    // Unknown names go; sections never named follow in catalogue order.
    EXPECT_EQ(
        NookLayout::commit({S::todo, S::music}, {"todo", "bogus", "notes", "music"}, enabledOnly({S::music, S::todo})),
        (QStringList {"todo", "notes", "music", "calendar", "shortcuts", "mirror", "timer", "sports", "stocks",
            "clipboard", "weather", "bluetooth"}));

    // More Desk entries than enabled slots: the rest is appended; fewer: spare slots are skipped.
    EXPECT_EQ(NookLayout::commit({S::todo, S::music}, {"music"}, enabledOnly({S::music})).mid(0, 2),
        (QStringList {"todo", "calendar"}));
    EXPECT_EQ(NookLayout::commit({S::todo, S::music}, {"music"}, enabledOnly({S::music})).last(), "music");
    EXPECT_EQ(NookLayout::commit({}, {"music", "notes"}, enabledOnly({S::music})).first(), "notes");

    // Commits over commits keep a disabled section in its slot.
    QStringList stored = factory;
    for (int i = 0; i < 5; ++i) {
        QList<S> desk = NookLayout::sections(stored, factoryDesk, true);
        desk.move(0, desk.size() - 1);
        stored = NookLayout::commit(desk, stored, factoryDesk);
        EXPECT_EQ(stored.indexOf("shortcuts"), 2) << i;
        EXPECT_EQ(stored.indexOf("notes"), 5) << i;
    }
}
