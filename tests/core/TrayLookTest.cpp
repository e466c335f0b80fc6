#include "core/TrayLook.h"

#include <gtest/gtest.h>

namespace {

const QColor kLight(0xe6, 0xe6, 0xe6);
const QColor kDark(0x1e, 0x1e, 0x1e);
const QColor kOrange(0xff, 0x88, 0x00);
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
