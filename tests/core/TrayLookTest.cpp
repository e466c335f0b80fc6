/*
 * Tables of plain values check three decisions about a tray icon: which ink to draw it in, which
 * colour the tray's own property names, and which strip of the screen a panel covers. No tray or
 * screen is needed, since colours, property words and rectangles are passed in. Where the input
 * tells nothing usable, the expected answer is nullopt and not a default.
 */
#include "core/TrayLook.h"

#include <gtest/gtest.h>

namespace {

const QColor kLight(0xe6, 0xe6, 0xe6);
const QColor kDark(0x1e, 0x1e, 0x1e);
const QColor kOrange(0xff, 0x88, 0x00);
// Only two steps per channel lighter than kDark, so dark ink would all but vanish on it.
const QColor kTrayGrey(0x20, 0x20, 0x20);
const QColor kPaper(0xf4, 0xf4, 0xf4);

} // namespace

TEST(TrayLook, TheTraysOwnWordWinsThenThePixelsBehindTheIconThenThePanelThenThePreference)
{
    struct Case
    {
        const char *name;
        TrayLook look;
        std::optional<QColor> ink;
    };
    // The lower sources contradict the one that should win: in the dark tray row both the panel
    // and the preference ask for dark ink, yet light is expected. A wrong order of precedence
    // therefore shows up.
    const Case cases[] = {
        {"nothing known", {}, std::nullopt},
        {"a tray that names its colour", {kOrange, kPaper, kTrayGrey, true}, kOrange},
        // The #202020 tray that once got a #1E1E1E icon.
        {"a dark tray around the icon", {std::nullopt, kTrayGrey, kPaper, false}, kLight},
        {"a light tray around the icon", {std::nullopt, kPaper, kTrayGrey, true}, kDark},
        {"only a dark panel", {std::nullopt, std::nullopt, kTrayGrey, false}, kLight},
        {"only a light panel", {std::nullopt, std::nullopt, kPaper, true}, kDark},
        {"only a dark preference", {std::nullopt, std::nullopt, std::nullopt, true}, kLight},
        {"only a light preference", {std::nullopt, std::nullopt, std::nullopt, false}, kDark},
        {"mid grey counts as light", {std::nullopt, QColor(0x80, 0x80, 0x80), std::nullopt, std::nullopt}, kDark},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.look.ink(kLight, kDark), c.ink) << c.name;
}

TEST(TrayLook, ATraysColoursAreReadFromItsPropertyAndAShortOneTellsNothing)
{
    EXPECT_EQ(TrayLook::trayColour({0xffff, 0x8888, 0x0000, 1, 2, 3}), kOrange);
    // Only the low 16 bits of a word count, and of those the upper eight: 0x12345678 gives 0x5678
    // and then 0x56, while 0x00ff gives 0.
    EXPECT_EQ(TrayLook::trayColour({0xffffffff, 0x12345678, 0x00ff}), QColor(0xff, 0x56, 0x00));
    EXPECT_EQ(TrayLook::trayColour({0xffff, 0xffff}), std::nullopt);
    EXPECT_EQ(TrayLook::trayColour({}), std::nullopt);
}

TEST(TrayLook, ThePanelStripIsWhatTheWorkAreaLeavesOutEvenWhenTheAreaIsNonsense)
{
    const QRect screen(0, 0, 1440, 900);
    const quint32 huge = 0xffffffff;
    // An area is x, y, width and height, and the strip is what remains beside it: 28 rows above,
    // or 900 - 860 = 40 below. In the last row x lies off the screen whether it is read as
    // unsigned or as signed.
    const std::pair<std::vector<quint32>, std::optional<QRect>> cases[] = {
        {{0, 28, 1440, 872}, QRect(0, 0, 1440, 28)}, // a top panel
        {{0, 0, 1440, 860}, QRect(0, 860, 1440, 40)}, // a bottom panel
        {{48, 0, 1392, 900}, QRect(0, 0, 48, 900)}, // a left dock
        {{0, 0, 1400, 900}, QRect(1400, 0, 40, 900)}, // a right dock
        {{0, 28, 1440, 832}, QRect(0, 0, 1440, 28)}, // top and bottom: the top first
        {{0, 0, 1440, 900}, std::nullopt}, // no panel
        {{0, 400, 1440, 500}, std::nullopt}, // a "strip" too thick to be a panel
        {{0, 28, 1440}, std::nullopt}, // too short
        {{huge, huge, huge, huge}, std::nullopt}, // off the screen
        {{0, 28, huge, huge}, QRect(0, 0, 1440, 28)}, // clipped to the screen
        {{0x80000000, 28, 0x7fffffff, 10}, std::nullopt},
    };
    // 200 is the greatest thickness taken for a panel, so the 400 rows above one of the areas give
    // no strip.
    for (const auto &[area, strip] : cases)
        EXPECT_EQ(TrayLook::panelStrip(screen, area, 200), strip) << area.size();
}
