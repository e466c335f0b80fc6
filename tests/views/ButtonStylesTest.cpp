// The notch's button styles and the settings kit's filled and quiet buttons.
#include "ViewTesting.h"
#include "support/VirtualScheduler.h"
#include "views/kit/FilledButtonStyle.h"
#include "views/kit/Ink.h"
#include "views/kit/NotchIconButtonStyle.h"
#include "views/kit/PeekInk.h"
#include "views/kit/PlainPressStyle.h"
#include "views/kit/QuietButtonStyle.h"
#include "views/kit/QuietPeekButtonStyle.h"
#include "views/kit/Skin.h"
#include "views/kit/StyledButton.h"
#include "views/kit/SurfaceButtonStyle.h"

#include <QHBoxLayout>
#include <gtest/gtest.h>

namespace {

// Drives real buttons with simulated hover, press and click, then checks both the numbers a style
// reports and the pixels it paints. makeButton hands a new style to a StyledButton, and styleOf
// gets it back from the button to read its opacity or scale. The tests of animated styles hold a
// virtual scheduler and step time by hand, so a fade or spring can be caught halfway. The settings
// styles and the ink roles are read without one, since their answers must change at once.
template<class Style, class... Args> StyledButton *makeButton(const ButtonLabel &label, Args... args)
{
    return new StyledButton(label, std::make_unique<Style>(args...));
}

// The cast is unchecked, so Style has to be the type that was given to makeButton for this button.
template<class Style> Style &styleOf(StyledButton &button)
{
    return static_cast<Style &>(button.buttonStyle());
}

} // namespace

TEST(NotchIconButtonStyle, ShowsItsDiscOnlyUnderThePointerFadingOverAShortEase)
{
    // Declared before the button, so it is destroyed after it and outlives the animations the
    // button runs.
    ScopedVirtualScheduler scheduler;
    std::unique_ptr<StyledButton> button(
        makeButton<NotchIconButtonStyle>(ButtonLabel::ofSymbol(QStringLiteral("play.fill"), 13), 26.0, 0.86));
    showOffscreen(*button);
    auto &style = styleOf<NotchIconButtonStyle>(*button);
    EXPECT_EQ(button->sizeHint(), QSize(26, 26));
    EXPECT_EQ(style.discOpacity(), 0);

    hover(*button, true);
    // At 64 ms the fade must be under way but unfinished; the further 100 ms below, 164 in all,
    // must complete it.
    scheduler->advance(64);
    EXPECT_GT(style.discOpacity(), 0.3);
    EXPECT_LT(style.discOpacity(), 1);
    scheduler->advance(100);
    EXPECT_EQ(style.discOpacity(), 1);
    const QImage lit = renderToPng(*button, QStringLiteral("notch-icon-button-hover"), Qt::black);
    // The point is 3 in from the left edge at mid-height of the 26-point button, inside the disc
    // and away from the symbol. White at 11 % over black gives a red of about 28.
    EXPECT_NEAR(pixelAt(lit, {3, 13}).red(), 255 * 0.11, 2) << "the disc at the rim";

    hover(*button, false);
    scheduler->advance(NotchIconButtonStyle::kHoverFadeMs + 16);
    EXPECT_EQ(style.discOpacity(), 0);
}

// The spring is sampled during the press as well as at its end, because its overshoot is gone by
// the time it settles.
TEST(NotchIconButtonStyle, APressShrinksOnASpringAndReleaseRestores)
{
    ScopedVirtualScheduler scheduler;
    std::unique_ptr<StyledButton> button(
        makeButton<NotchIconButtonStyle>(ButtonLabel::ofSymbol(QStringLiteral("pause.fill"), 13), 28.0, 0.86));
    showOffscreen(*button);
    auto &style = styleOf<NotchIconButtonStyle>(*button);
    press(*button, true);
    scheduler->advance(48);
    EXPECT_LT(style.currentScale(), 1);
    EXPECT_GT(style.currentScale(), 0.86);
    double lowest = 1;
    // Sixty steps of 16 ms cover 960 ms. A single long advance would show only the settled scale
    // and miss the dip below 0.86.
    for (int i = 0; i < 60; ++i) {
        scheduler->advance(16);
        lowest = std::min(lowest, style.currentScale());
    }
    EXPECT_LT(lowest, 0.86) << "an under-damped spring overshoots visibly";
    // By now the spring must rest on its target itself, not merely near it, 1008 ms after the
    // press.
    EXPECT_DOUBLE_EQ(style.currentScale(), 0.86);
    press(*button, false);
    scheduler->advance(2000);
    EXPECT_DOUBLE_EQ(style.currentScale(), 1);
}

TEST(NotchIconButtonStyle, OnlyTheInscribedCircleTakesClicks)
{
    ScopedVirtualScheduler scheduler;
    std::unique_ptr<StyledButton> button(
        makeButton<NotchIconButtonStyle>(ButtonLabel::ofSymbol(QStringLiteral("xmark"), 12), 24.0, 0.86));
    showOffscreen(*button);
    int clicks = 0;
    QObject::connect(button.get(), &QAbstractButton::clicked, [&] { ++clicks; });
    // The circle has its centre at (12, 12) and a radius of 12. (1, 1) is about 15.6 from the
    // centre and misses, while (12, 2) is 10 away and hits.
    click(*button, QPointF(1, 1));
    EXPECT_EQ(clicks, 0) << "the corner is outside the circle";
    click(*button, QPointF(12, 2));
    EXPECT_EQ(clicks, 1);
}

TEST(PlainPressStyle, PressShrinksAndDimsOnASpring)
{
    ScopedVirtualScheduler scheduler;
    // A plain white block stands in for text, so that each pixel's alpha shows the style's scale
    // and dimming directly.
    ButtonLabel label;
    label.drawSize = QSizeF(40, 20);
    label.draw = [](QPainter &painter, const QRectF &rect) { painter.fillRect(rect, Qt::white); };
    std::unique_ptr<StyledButton> button(makeButton<PlainPressStyle>(label));
    showOffscreen(*button);
    EXPECT_EQ(button->sizeHint(), QSize(40, 20));
    press(*button, true);
    scheduler->advance(2000);
    EXPECT_DOUBLE_EQ(styleOf<PlainPressStyle>(*button).pressProgress(), 1);
    const QImage image = renderToPng(*button, QStringLiteral("plain-press-pressed"));
    // At 94 % the 40 by 20 block measures 37.6 by 18.8, which leaves 1.2 points clear at the left
    // and 0.6 at the top. The corner sample falls in that margin.
    EXPECT_EQ(pixelAt(image, {0.5, 0.5}).alpha(), 0) << "shrunk to 94 %";
    EXPECT_NEAR(pixelAt(image, {20, 10}).alpha(), 255 * 0.75, 2);
}

TEST(SurfaceButtonStyle, SetsItsOwnFontAndPaddingAndBrightensOnHover)
{
    ScopedVirtualScheduler scheduler;
    std::unique_ptr<StyledButton> button(makeButton<SurfaceButtonStyle>(ButtonLabel::ofText(QStringLiteral("Open"))));
    showOffscreen(*button);
    EXPECT_GT(button->sizeHint().width(), 28);
    const QImage resting = renderToPng(*button, QStringLiteral("surface-button"), Qt::black);
    // Near the corner the sample meets the surface and not the text. The greys are about 19 at
    // rest and 31 under the pointer, far enough apart for a tolerance of 2 to separate them.
    EXPECT_TRUE(near(pixelAt(resting, {3, 3}), QColor::fromRgbF(0.075, 0.075, 0.075), 2));
    hover(*button, true);
    scheduler->advance(200);
    const QImage hovered = renderToPng(*button, QStringLiteral("surface-button-hover"), Qt::black);
    EXPECT_TRUE(near(pixelAt(hovered, {3, 3}), QColor::fromRgbF(0.12, 0.12, 0.12), 2));
}

TEST(SettingsButtons, FilledAndQuietButtonsFollowHoverAndEnabledAtOnce)
{
    // The first value is hover and the last is enabled; the default state counts as enabled and
    // not hovered. The disabled case keeps hover on to show that disabled wins: the fill drops to
    // 0.35 rather than 0.88, and the well stays at its resting colour.
    const ButtonState rest, hovered {true, false, true}, disabledHover {true, false, false};
    EXPECT_EQ(FilledButtonStyle::fillOpacity(rest), 1.0);
    EXPECT_EQ(FilledButtonStyle::fillOpacity(hovered), 0.88);
    EXPECT_EQ(FilledButtonStyle::fillOpacity(disabledHover), 0.35);
    EXPECT_EQ(QuietButtonStyle::well(rest), Skin::well());
    EXPECT_EQ(QuietButtonStyle::well(hovered), Skin::wellHover());
    EXPECT_EQ(QuietButtonStyle::well(disabledHover), Skin::well());
}

TEST(SettingsButtons, APressedButtonDimsAsAWhole)
{
    // The row owns both buttons once the layout has them, so they need no smart pointers. No time
    // is advanced between the press and the second picture, so the dimming has to be immediate.
    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    auto *filled = makeButton<FilledButtonStyle>(ButtonLabel::ofText(QStringLiteral("Allow")), Skin::accent());
    auto *quiet
        = makeButton<QuietButtonStyle>(ButtonLabel::ofText(QStringLiteral("Reset All Settings…")), Skin::destructive());
    layout->addWidget(filled);
    layout->addWidget(quiet);
    showOffscreen(row);
    const QImage before = renderToPng(row, QStringLiteral("settings-buttons"), Skin::ground());
    // Two points below the top edge, at mid-width, is fill above the label's text.
    const QPointF inFilled = filled->geometry().topLeft() + QPointF(filled->width() / 2.0, 2);
    press(*filled, true);
    const QImage after = renderToPng(row, QStringLiteral("settings-buttons-pressed"), Skin::ground());
    press(*filled, false);
    const QColor a = pixelAt(before, inFilled), b = pixelAt(after, inFilled);
    EXPECT_TRUE(near(a, Skin::accent(), 3));
    // Dimming to 75 % mixes the fill with the ground behind it. With a ground blue of 30 and a
    // fill blue of 250, the result would be 30 + 220 * 0.75 = 195.
    EXPECT_NEAR(b.blue(), Skin::ground().blue() + (a.blue() - Skin::ground().blue()) * 0.75, 3);
}

TEST(QuietPeekButtonStyle, AWashFadesInUnderThePointerAndAPressDimsAndShrinks)
{
    ScopedVirtualScheduler scheduler;
    std::unique_ptr<StyledButton> button(makeButton<QuietPeekButtonStyle>(ButtonLabel::ofText(QStringLiteral("Skip"))));
    showOffscreen(*button);
    auto &style = styleOf<QuietPeekButtonStyle>(*button);
    const QImage resting = renderToPng(*button, QStringLiteral("quiet-peek-button"), Qt::black);
    EXPECT_TRUE(near(pixelAt(resting, {3, button->height() / 2.0}), Qt::black, 1)) << "no capsule at rest";

    hover(*button, true);
    scheduler->advance(64);
    EXPECT_GT(style.washOpacity(), 0.3);
    EXPECT_LT(style.washOpacity(), 1);
    scheduler->advance(100);
    const QImage hovered = renderToPng(*button, QStringLiteral("quiet-peek-button-hover"), Qt::black);
    EXPECT_NEAR(pixelAt(hovered, {8, button->height() / 2.0}).red(), 255 * 0.11, 2) << "the wash";

    // The pointer is still over the button, so the press is measured on top of the finished wash.
    press(*button, true);
    scheduler->advance(2000);
    EXPECT_DOUBLE_EQ(style.currentScale(), 0.96);
    EXPECT_DOUBLE_EQ(style.currentOpacity(), 0.7);
    press(*button, false);
    scheduler->advance(2000);
    EXPECT_DOUBLE_EQ(style.currentScale(), 1);
    // The pointer leaves only after the release has settled, which keeps the wash's fade-out apart
    // from the spring.
    hover(*button, false);
    scheduler->advance(QuietPeekButtonStyle::kHoverFadeMs + 16);
    EXPECT_EQ(style.washOpacity(), 0);
}

TEST(PeekInk, EachRoleFollowsTheGlassFlagAtEveryCall)
{
    struct Case
    {
        const char *role;
        // A function rather than a colour, so that the role is asked again after each change of
        // the flag.
        QColor (*colour)();
        QColor plain;
        // Only the alpha of this column is used. The expected glass colour is white at 85 % of
        // that alpha, so the soft role's 0.72 becomes 0.612.
        QColor glass;
    };
    const Case cases[] {
        {"strong", PeekInk::strongText, Qt::white, Ink::primary()},
        {"soft", PeekInk::softText, QColor::fromRgbF(0.72, 0.72, 0.72), Ink::primary(0.72)},
        {"faint", PeekInk::faintText, QColor::fromRgbF(0.55, 0.55, 0.55), Ink::primary(0.55)},
        {"hover wash", PeekInk::hoverWash, QColor::fromRgbF(1, 1, 1, 0.11), Ink::primary(0.1)},
        {"surface", PeekInk::surfaceFill, QColor::fromRgbF(0.13, 0.13, 0.13), Ink::primary(0.08)},
    };
    // The flag is shared by the whole process, so it is put back at the end. The checks in the
    // loop are EXPECTs, which do not return early and so cannot skip that.
    const bool saved = Ink::glass;
    for (const Case &c : cases) {
        Ink::glass = false;
        EXPECT_TRUE(near(c.colour(), c.plain, 1)) << c.role;
        Ink::glass = true;
        const QColor glass = c.colour();
        Ink::glass = false;
        EXPECT_TRUE(near(glass, QColor::fromRgbF(1, 1, 1, c.glass.alphaF() * 0.85), 1)) << c.role;
    }
    Ink::glass = saved;
}
