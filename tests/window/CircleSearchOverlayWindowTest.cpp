// The lasso window: shown over the frozen screen for a new session each time, faded out on
// dismissal, and never hidden by a fade that a later showing overtook.
#include "window/CircleSearchOverlayWindow.h"
#include "support/VirtualScheduler.h"
#include "views/circlesearch/LassoOverlayView.h"

#include <gtest/gtest.h>

namespace {

// Image and geometry must agree: 640x400 pixels at a ratio of 2 cover the 320x200 screen area, the
// size the panel is later expected to take.
ScreenGrab frozenScreen()
{
    ScreenGrab grab;
    grab.image = QImage(640, 400, QImage::Format_RGB32);
    grab.image.fill(Qt::white);
    grab.screenGeometry = QRect(0, 0, 320, 200);
    grab.devicePixelRatio = 2;
    return grab;
}

TEST(CircleSearchOverlayWindow, DismissingNothingDoesNothing)
{
    // Declared before the overlay, so it is destroyed after it; the tests below keep this order.
    ScopedVirtualScheduler clock;
    CircleSearchOverlayWindow overlay;
    overlay.dismiss();
    // With no showing to end, a dismissal neither advances the generation nor creates a panel.
    EXPECT_EQ(overlay.generation(), 0);
    EXPECT_EQ(overlay.panel(), nullptr);
}

TEST(CircleSearchOverlayWindow, EachShowingIsANewSessionOverTheScreen)
{
    ScopedVirtualScheduler clock;
    CircleSearchOverlayWindow overlay;
    overlay.show(frozenScreen(), {}, {});
    ASSERT_NE(overlay.panel(), nullptr);
    EXPECT_TRUE(overlay.panel()->isVisible());
    EXPECT_EQ(overlay.panel()->geometry(), QRect(0, 0, 320, 200));
    EXPECT_EQ(overlay.hosting()->cursor().shape(), Qt::CrossCursor);
    // Puts a point in the first session's lasso, so the zero count after the second showing proves
    // a reset.
    overlay.hosting()->add({10, 10});
    overlay.show(frozenScreen(), {}, {});
    EXPECT_EQ(overlay.hosting()->count(), 0) << "a new session starts with an empty lasso";
}

TEST(CircleSearchOverlayWindow, TwoDismissalsHideThePanelOnceAfterTheSecondFade)
{
    ScopedVirtualScheduler clock;
    CircleSearchOverlayWindow overlay;
    overlay.show(frozenScreen(), {}, {});
    overlay.dismiss();
    clock->advance(100);
    overlay.dismiss();
    // The showing and both dismissals each advance the count by one.
    EXPECT_EQ(overlay.generation(), 3);
    // 200 ms after the first dismissal but only 100 ms after the second, whose fade is still
    // running.
    clock->advance(100);
    EXPECT_TRUE(overlay.panel()->isVisible()) << "the first fade's end is overtaken";
    clock->advance(100);
    EXPECT_FALSE(overlay.panel()->isVisible());
    EXPECT_EQ(overlay.panel()->windowOpacity(), 0);
}

TEST(CircleSearchOverlayWindow, ClearingTheScreenHidesOurWindowsUntilTheLassoIsDismissed)
{
    ScopedVirtualScheduler clock;
    CircleSearchOverlayWindow overlay;
    QWidget answerPanel;
    answerPanel.show();
    // Never shown, so it tells restoring the windows that were visible apart from showing every
    // window.
    QWidget hidden;
    bool cleared = false;
    overlay.clearScreen([&] { cleared = true; });
    EXPECT_FALSE(answerPanel.isVisible());
    EXPECT_FALSE(cleared) << "the display gets time to draw what was under it";
    clock->advance(CircleSearchOverlayWindow::kClearedAfterMs);
    EXPECT_TRUE(cleared);

    overlay.show(frozenScreen(), {}, {});
    EXPECT_FALSE(answerPanel.isVisible()) << "not over the lasso";
    overlay.dismiss();
    // Checked without advancing the clock: the windows return at the dismissal itself, not when
    // the fade ends.
    EXPECT_TRUE(answerPanel.isVisible());
    EXPECT_FALSE(hidden.isVisible()) << "a window that was not shown stays hidden";
}

TEST(CircleSearchOverlayWindow, AShowingDuringAFadeStaysUp)
{
    ScopedVirtualScheduler clock;
    CircleSearchOverlayWindow overlay;
    overlay.show(frozenScreen(), {}, {});
    overlay.dismiss();
    clock->advance(50);
    overlay.show(frozenScreen(), {}, {});
    // Runs well past the end of the fade begun 50 ms before the second showing, so a leftover hide
    // or opacity step would show up here.
    clock->advance(500);
    EXPECT_TRUE(overlay.panel()->isVisible());
    EXPECT_EQ(overlay.panel()->windowOpacity(), 1);
}

} // namespace
