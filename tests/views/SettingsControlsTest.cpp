// The settings kit's switch and toggle.
#include "ViewTesting.h"
#include "support/VirtualScheduler.h"
#include "views/kit/PillSwitch.h"
#include "views/kit/PillToggle.h"
#include "views/kit/Skin.h"

#include <QLabel>
#include <gtest/gtest.h>

// Checks the geometry, colours, clicks and knob animation of PillSwitch, and how PillToggle places
// its label and switch. SwitchSize supplies the measurements for one parameterised test that draws
// both sizes in both states, while the other tests use the normal size. Tests create a
// ScopedVirtualScheduler before their widgets and move the knob's spring on with advance, so its
// progress can be read at exact moments.
struct SwitchSize
{
    bool compact;
    QSize size;
    qreal knob;
    // The gap between knob and track edge. It has to fit the other two numbers: 19 + 2 × 2.5 gives
    // the height 24, and 14 + 2 × 2 gives 18.
    qreal inset;
};

class PillSwitchSizes : public ::testing::TestWithParam<SwitchSize>
{
};

TEST_P(PillSwitchSizes, HasTheTrackAndKnobOfItsSize)
{
    ScopedVirtualScheduler scheduler;
    const SwitchSize c = GetParam();
    for (bool on : {false, true}) {
        PillSwitch control(on, c.compact);
        EXPECT_EQ(control.size(), c.size);
        const QRectF knob = control.knobRect();
        EXPECT_DOUBLE_EQ(knob.width(), c.knob);
        EXPECT_DOUBLE_EQ(knob.top(), c.inset);
        // The gap is measured at the end where the knob rests, which is the right when on and the
        // left when off.
        EXPECT_DOUBLE_EQ(on ? c.size.width() - knob.right() : knob.left(), c.inset) << "track shows around it";
        const QImage image = renderToPng(control,
            QStringLiteral("pill-switch-%1-%2").arg(c.compact ? "compact" : "normal", on ? "on" : "off"),
            Skin::ground());
        EXPECT_TRUE(near(pixelAt(image, knob.center()), Qt::white, 3));
        // Sampled near the end away from the knob. In the normal size the knob covers 18.5 to 37.5
        // when on, so x = 4 shows bare track; when off it covers 2.5 to 21.5, and x = 36 does.
        const QPointF track(on ? 4 : c.size.width() - 4, c.size.height() / 2.0);
        EXPECT_TRUE(near(pixelAt(image, track), on ? Skin::accent() : Skin::switchOff(), 3));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PillSwitchSizes,
    ::testing::Values(SwitchSize {false, QSize(40, 24), 19, 2.5}, SwitchSize {true, QSize(30, 18), 14, 2}),
    [](const ::testing::TestParamInfo<SwitchSize> &info) { return info.param.compact ? "Compact" : "Normal"; });

TEST(PillSwitch, AClickFlipsItAndTheKnobSlidesOnASpring)
{
    ScopedVirtualScheduler scheduler;
    PillSwitch control(false);
    showOffscreen(control);
    click(control);
    EXPECT_TRUE(control.isChecked());
    // The checked state flips at once, but after 64 ms the knob must still be under way; after two
    // more seconds it must rest at exactly 1.
    scheduler->advance(64);
    EXPECT_GT(control.knobProgress(), 0.2);
    EXPECT_LT(control.knobProgress(), 1.0);
    scheduler->advance(2000);
    EXPECT_EQ(control.knobProgress(), 1);
}

TEST(PillSwitch, AnOutsideChangeMovesTheKnobWithTheSameSpring)
{
    ScopedVirtualScheduler scheduler;
    PillSwitch clicked(false), changed(false);
    showOffscreen(clicked);
    // Both changes are made without advancing time between them, so the two springs start together
    // and can be compared frame by frame.
    click(clicked);
    changed.setChecked(true);
    for (int i = 0; i < 20; ++i) {
        scheduler->advance(16);
        EXPECT_DOUBLE_EQ(clicked.knobProgress(), changed.knobProgress());
    }
}

TEST(PillSwitch, ADisabledSwitchIgnoresClicksAndDrawsFadedWithoutARing)
{
    ScopedVirtualScheduler scheduler;
    PillSwitch control(true);
    control.setEnabled(false);
    showOffscreen(control);
    // Hovering comes before the picture is taken, so a ring would show if a disabled switch still
    // drew one.
    hover(control, true);
    click(control);
    EXPECT_TRUE(control.isChecked());
    const QImage image = renderToPng(control, QStringLiteral("pill-switch-disabled"), Qt::black);
    const QColor knob = pixelAt(image, control.knobRect().center());
    // A white knob at 40% opacity over black gives 255 × 0.4 = 102, which is why the picture is
    // taken on black.
    EXPECT_NEAR(knob.red(), 255 * 0.4, 3);
    EXPECT_NEAR(pixelAt(image, {4, 12}).blue(), 255 * 0.4, 3);
}

TEST(PillSwitch, ShowsAHoverRingWhenEnabled)
{
    ScopedVirtualScheduler scheduler;
    PillSwitch control(false);
    showOffscreen(control);
    const QImage before = renderToPng(control, QStringLiteral("pill-switch-rest"), Qt::black);
    hover(control, true);
    EXPECT_TRUE(control.isHovering());
    const QImage after = renderToPng(control, QStringLiteral("pill-switch-hover"), Qt::black);
    // The point lies a quarter of a point below the top edge, above the knob, where the ring
    // shows.
    EXPECT_GT(pixelAt(after, {20, 0.25}).red(), pixelAt(before, {20, 0.25}).red() + 15);
}

TEST(PillToggle, PutsItsLabelLeftAndTheSwitchAtTheFarRight)
{
    ScopedVirtualScheduler scheduler;
    PillToggle toggle(QStringLiteral("Haptic feedback"), true);
    toggle.resize(300, 30);
    showOffscreen(toggle);
    renderToPng(toggle, QStringLiteral("pill-toggle"), Skin::ground());
    const QLabel *label = toggle.findChild<QLabel *>();
    EXPECT_EQ(label->geometry().left(), 0);
    // QRect::right() is left + width - 1, so 299 is the last column of a 300 wide toggle.
    EXPECT_EQ(toggle.pillSwitch()->geometry().right(), 299);
    EXPECT_FALSE(toggle.pillSwitch()->isCompact());

    // The tightest width that still fits: the label's own width, the 40 wide switch and the gap of
    // 12.
    toggle.resize(label->sizeHint().width() + 40 + 12, 30);
    settleWidgets();
    EXPECT_GE(toggle.pillSwitch()->geometry().left() - label->geometry().right() - 1, 12);
}
