// Face unlock's glyphs: the check mark's frames and pixels, the badge's fade, the padlock's
// square, and the closed notch's glyphs during an unlock success.
#include "support/VirtualScheduler.h"
#include "views/NotchViewsFixture.h"
#include "views/faceid/FaceIDBadge.h"
#include "views/faceid/FaceIDCheck.h"
#include "views/faceid/FaceIDContent.h"
#include "views/faceid/FaceIDLock.h"
#include "views/faceid/LockScreenNotchView.h"
#include "views/faceid/TickMark.h"
#include "views/kit/ContentSlot.h"
#include "views/kit/SymbolView.h"
#include "views/notch/ClosedView.h"
#include "views/notch/CutoutRow.h"

#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

namespace {

constexpr qreal kSize = 80;

// The image holds size times kPictureScale pixels, and the device pixel ratio lets the painter go
// on working in logical units. The transparent fill matters to the callers: alpha then tells
// painted pixels from untouched ones.
QImage drawFrame(double t, qreal size = kSize)
{
    QImage image(QSize(int(size * kPictureScale), int(size * kPictureScale)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kPictureScale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    FaceIDCheck::paint(painter, QRectF(0, 0, size, size), FaceIDCheck::frame(t, size));
    return image;
}

// Looks at alpha, not colour, and stops at the first pixel that has been painted at all.
bool isBlank(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).alpha() != 0)
                return false;
        }
    }
    return true;
}

// A black strip, so white and green glyphs show in the pictures.
class Backdrop : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::black); }
};

} // namespace

TEST(FaceIDCheckFrames, KeyMomentsOfTheAnimation)
{
    // The expected ring width is a fraction of the size, so 0.591 stands for about 47.3 at a size
    // of 80. The scale starts at 0.82, swells past 1 to 1.07 at three quarters of the time, and is
    // back at 1 at the end.
    struct Case
    {
        double t;
        double ring;
        double width; // of the size
        double tick;
        double scale;
    };
    const Case cases[] {
        {0, 0, 0.11, 0, 0.82},
        {0.5, 1, 0.591, 0, 1},
        {0.75, 1, 0.62, 0.934, 1.07},
        {1, 1, 0.62, 1, 1},
    };
    for (const Case &c : cases) {
        const FaceIDCheck::Frame frame = FaceIDCheck::frame(c.t, kSize);
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(frame.ringLength, c.ring, 1e-3);
        EXPECT_NEAR(frame.ringWidth / kSize, c.width, 1e-3);
        EXPECT_NEAR(frame.tickLength, c.tick, 1e-3);
        EXPECT_NEAR(frame.scale, c.scale, 1e-3);
    }
    // Compared exactly, because the tolerance of 1e-3 above would let a small leftover swell pass.
    EXPECT_EQ(FaceIDCheck::frame(1, kSize).scale, 1.0) << "the swell ends exactly at rest";
}

TEST(FaceIDCheckFrames, TimesOutsideTheAnimationAreItsEnds)
{
    // Frames compare as a whole here, so every value that counts for equality has to be held at
    // the end it ran past.
    EXPECT_EQ(FaceIDCheck::frame(-0.5, kSize), FaceIDCheck::frame(0, kSize));
    EXPECT_EQ(FaceIDCheck::frame(1.5, kSize), FaceIDCheck::frame(1, kSize));
}

TEST(FaceIDCheckFrames, TheFirstFrameDrawsNothingAndTheLastAGreenDiscWithAWhiteTick)
{
    // At time 0 the ring is already 0.11 of the size wide, 8.8 here, but its length and the tick's
    // are 0, so no pixel may be touched.
    EXPECT_TRUE(isBlank(drawFrame(0)));

    const QImage done = drawFrame(1);
    // Offsets below are taken from the centre at (40, 40), with a disc of radius 40. The top
    // sample lands at (40, 9.6), the lower left at (16, 56) and the bend at about (34.9, 52).
    const QPointF centre(kSize / 2, kSize / 2);
    const QColor green = FaceIDCheck::green();
    // Inside the disc, away from the tick, and at the tick's bend.
    EXPECT_TRUE(near(pixelAt(done, centre + QPointF(0, -0.38 * kSize)), green)) << "top of the disc";
    EXPECT_TRUE(near(pixelAt(done, centre + QPointF(-0.3 * kSize, 0.2 * kSize)), green)) << "lower left";
    EXPECT_TRUE(near(pixelAt(done, centre + QPointF(-0.064 * kSize, 0.15 * kSize)), Qt::white)) << "the bend";
    // The point (2, 2) is about 53.7 from the centre, well outside the radius of 40.
    EXPECT_EQ(pixelAt(done, QPointF(2, 2)).alpha(), 0) << "corners stay clear";

    // The sample at 0.45 of the size lies 36 from the centre, close to the outer edge, where even
    // a thinner ring covers it.
    const QImage thinner = drawFrame(0.4);
    EXPECT_TRUE(near(pixelAt(thinner, centre + QPointF(0, -0.45 * kSize)), green)) << "the thick ring";
    EXPECT_EQ(pixelAt(thinner, centre).alpha(), 0) << "a hole while the ring is thinner than half the size";
}

TEST(FaceIDCheckFrames, OnceTheRingIsWiderThanHalfTheSizeTheDiscHasNoHole)
{
    // A pen wider than its circle once stroked the inner edge inside out: a hole of about a
    // tenth of the size stayed partly behind the tick.
    for (const double t : {0.5, 0.6, 0.75, 1.0}) {
        SCOPED_TRACE(t);
        const FaceIDCheck::Frame frame = FaceIDCheck::frame(t, kSize);
        // Guards the premise: a ring of half the size or less may rightly have a hole, and the
        // count below would then mean nothing. At 0.5 the width is about 47.3 against a limit of
        // 40.
        ASSERT_GT(frame.ringWidth, kSize / 2);
        const QImage image = drawFrame(t);
        const double centre = image.width() / 2.0;
        // A scale below 1 shrinks the circle to search, while a swell is capped at 1 because the
        // image ends there: at 0.75 the scale of 1.07 counts as 1. Two pixels come off so that the
        // smoothed rim is not taken for a hole.
        const double radius = std::min(1.0, frame.scale) * image.width() / 2 - 2;
        int open = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Distances are measured from pixel centres, hence the added halves. Any alpha
                // short of 255 counts, so a half-covered pixel is a failure as well.
                if (std::hypot(x + 0.5 - centre, y + 0.5 - centre) < radius && image.pixelColor(x, y).alpha() != 255)
                    ++open;
            }
        }
        EXPECT_EQ(open, 0) << "pixels inside the disc that are not covered";
    }
}

TEST(FaceIDCheckFrames, TickMarkRunsFromTheLeftEdgeThroughTheBottomToTheTopRight)
{
    // A rect of 100 by 50 makes the proportions easy to read: the mark starts 0.52 of the way down
    // the left edge, bends at 0.36 of the width on the bottom edge and ends in the top right
    // corner.
    const QRectF rect(0, 0, 100, 50);
    const QPainterPath whole = TickMark::path(rect);
    ASSERT_EQ(whole.elementCount(), 3);
    EXPECT_EQ(QPointF(whole.elementAt(0)), QPointF(0, 26));
    EXPECT_EQ(QPointF(whole.elementAt(1)), QPointF(36, 50));
    EXPECT_EQ(QPointF(whole.elementAt(2)), QPointF(100, 0));
    EXPECT_TRUE(TickMark::path(rect, 0).isEmpty());
    // The first segment is about 43 of the 124 long path.
    const QPainterPath part = TickMark::path(rect, 0.2);
    ASSERT_EQ(part.elementCount(), 2);
    EXPECT_LT(QPointF(part.elementAt(1)).x(), 36);
}

TEST(FaceIDCheckView, PlaysOnceWhenShownAndStandsFinishedInRenderMode)
{
    // The clock is virtual, so the animation moves only when the test advances it, and the time is
    // still exactly 0 right after showing.
    ScopedVirtualScheduler clock;
    FaceIDCheck check(kSize);
    showOffscreen(check);
    EXPECT_EQ(check.time(), 0);
    // Half the animation after 400 ms and all of it after 800 ms: the mark takes 800 ms in total.
    clock->advance(400);
    EXPECT_NEAR(check.time(), 0.5, 0.03);
    clock->advance(400);
    EXPECT_EQ(check.time(), 1);
    // Hiding and showing again must leave the time at 1. The 16 ms give a wrongly restarted
    // animation a chance to move it.
    check.hide();
    check.show();
    clock->advance(16);
    EXPECT_EQ(check.time(), 1) << "not replayed on a second showing";

    // A time passed to the constructor is held as given; the pictures below use this to show
    // chosen moments.
    FaceIDCheck fixed(kSize, 0.25);
    EXPECT_EQ(fixed.time(), 0.25);

    // In render mode the mark is finished as soon as it is shown, without any advance of the
    // clock.
    ScopedRenderMode render;
    FaceIDCheck still(kSize);
    showOffscreen(still);
    EXPECT_EQ(still.time(), 1);
}

TEST(FaceIDBadgeView, RecognisingFadesTheFaceOutWhileTheCheckDrawsItself)
{
    ScopedVirtualScheduler clock;
    FaceIDBadge badge(false, 20);
    // The widget is larger than its glyph: 1.3 times 20 is 26. The closed notch test works with
    // the same factor.
    EXPECT_EQ(badge.size(), QSize(26, 26));
    showOffscreen(badge);
    badge.setRecognised(true);
    // The fade is caught halfway. After 80 ms the check mark is partly visible, and after 160 ms
    // it is fully opaque.
    clock->advance(80);
    EXPECT_GT(badge.checkOpacity(), 0.3);
    EXPECT_LT(badge.checkOpacity(), 1);
    clock->advance(80);
    EXPECT_EQ(badge.checkOpacity(), 1);
    // Both animations start together: 160 ms of the check mark's 800 ms is 0.2, so it goes on
    // drawing after the fade has ended.
    EXPECT_NEAR(badge.checkTime(), 0.2, 0.03) << "the check mark keeps playing after the fade";
    // Brings the total to 860 ms, past the end of the check mark.
    clock->advance(700);
    EXPECT_EQ(badge.checkTime(), 1);

    // The way back also takes no more than 160 ms. The check mark was finished by then, so a time
    // below 0.05 after the next recognition can only come from a new start.
    badge.setRecognised(false);
    clock->advance(160);
    EXPECT_EQ(badge.checkOpacity(), 0);
    badge.setRecognised(true);
    clock->runDue();
    EXPECT_LT(badge.checkTime(), 0.05) << "each recognition plays from the start";
}

TEST(FaceIDLockView, KeepsItsSquareWhenItOpens)
{
    ScopedVirtualScheduler clock;
    FaceIDLock lock(false, 20);
    // The square is 1.3 times the glyph's 20 both before and after. The two symbols are different
    // shapes, and a size that followed the symbol would shift whatever is laid out beside the
    // lock.
    EXPECT_EQ(lock.size(), QSize(26, 26));
    EXPECT_EQ(lock.symbol().symbol(), QStringLiteral("lock.fill"));
    lock.setOpen(true);
    EXPECT_EQ(lock.symbol().symbol(), QStringLiteral("lock.open.fill"));
    EXPECT_EQ(lock.size(), QSize(26, 26));
}

TEST(FaceIDGlyphPictures, CheckMarkSequenceAndPadlock)
{
    ScopedRenderMode render;
    Backdrop strip;
    // The layout sits on the strip, so the strip becomes the parent of each widget added below and
    // deletes it.
    auto *row = new QHBoxLayout(&strip);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    // Each mark is held at its own time, which puts the whole animation side by side in one
    // picture.
    for (const double t : {0.0, 0.15, 0.3, 0.45, 0.6, 0.75, 0.9, 1.0})
        row->addWidget(new FaceIDCheck(48, t));
    renderToPng(strip, QStringLiteral("faceid-check-sequence"));

    Backdrop locks;
    auto *pair = new QHBoxLayout(&locks);
    pair->setContentsMargins(12, 12, 12, 12);
    pair->setSpacing(16);
    // Each glyph appears in both states: padlock closed and open, then badge before and after
    // recognition.
    pair->addWidget(new FaceIDLock(false, 32));
    pair->addWidget(new FaceIDLock(true, 32));
    pair->addWidget(new FaceIDBadge(false, 32));
    pair->addWidget(new FaceIDBadge(true, 32));
    const QImage image = renderToPng(locks, QStringLiteral("faceid-lock-and-badge"));
    EXPECT_FALSE(image.isNull());
}

namespace {

// Puts the shared unlock coordinator into its success phase and looks at what the closed notch
// shows. The coordinator outlives each test, so the destructor sets it back to idle and scanning;
// otherwise the next test would start in the middle of an unlock.
class FaceIDClosedNotch : public NotchViewsFixture
{
protected:
    // Registration happens in the constructor, so the views are known before a test calls
    // makeRoot.
    FaceIDClosedNotch() { FaceIDContent::registerViews(); }
    // Looks the view up in the slot on each call, so it follows a change of content. It needs a
    // root, and a slot that holds the closed view at that moment.
    ClosedView &closedView() { return *qobject_cast<ClosedView *>(root->slot().content()); }

    void succeed(UnlockCoordinator::SuccessBeat beat)
    {
        // The beat is set before the phase, so whoever reacts to the success phase already finds
        // the right beat. The due work then runs, and the caller can look at the views at once.
        UnlockCoordinator::shared().setSuccessBeat(beat);
        UnlockCoordinator::shared().setPhase(UnlockCoordinator::Phase::success);
        clock().runDue();
    }
    ~FaceIDClosedNotch() override
    {
        UnlockCoordinator::shared().setPhase(UnlockCoordinator::Phase::idle);
        UnlockCoordinator::shared().setSuccessBeat(UnlockCoordinator::SuccessBeat::scanning);
    }
};

} // namespace

TEST_F(FaceIDClosedNotch, PadlockAndBadgeFollowTheSuccessBeat)
{
    makeRoot();
    succeed(UnlockCoordinator::SuccessBeat::scanning);
    // Asserted rather than expected, since the casts below make sense only when the row holds the
    // unlock glyphs.
    ASSERT_EQ(closedView().accessory(), ClosedView::Accessory::unlockGlyphs);
    auto *lock = qobject_cast<FaceIDLock *>(closedView().row().leading());
    auto *badge = qobject_cast<FaceIDBadge *>(closedView().row().trailing());
    ASSERT_NE(lock, nullptr);
    ASSERT_NE(badge, nullptr);
    const qreal height = kGeometry.notchHeight;
    // The padlock takes 0.36 of the notch's height and the badge 0.42. Each is multiplied by the
    // 1.3 of its square and rounded up to whole points.
    EXPECT_EQ(lock->width(), int(std::ceil(1.3 * 0.36 * height)));
    EXPECT_EQ(badge->width(), int(std::ceil(1.3 * 0.42 * height)));
    EXPECT_FALSE(lock->isOpen());
    EXPECT_FALSE(badge->recognised());

    UnlockCoordinator::shared().setSuccessBeat(UnlockCoordinator::SuccessBeat::recognised);
    clock().runDue();
    // These are the pointers taken during the scanning beat, so the row has to keep its glyphs and
    // change them in place.
    EXPECT_TRUE(lock->isOpen());
    EXPECT_TRUE(badge->recognised());
}

TEST_F(FaceIDClosedNotch, PicturesAtBothBeats)
{
    ScopedRenderMode render;
    makeRoot(420, 60);
    succeed(UnlockCoordinator::SuccessBeat::scanning);
    // A full second outlasts the 160 ms fade and the 800 ms check mark, so the pictures show
    // settled states.
    clock().advance(1000);
    picture(QStringLiteral("closed-faceid-scanning"));
    UnlockCoordinator::shared().setSuccessBeat(UnlockCoordinator::SuccessBeat::recognised);
    clock().advance(1000);
    const QImage recognised = picture(QStringLiteral("closed-faceid-recognised"));
    EXPECT_FALSE(recognised.isNull());
}

namespace {

// The desktop's grey behind the notch, so its black edge shows in the pictures.
class Desktop : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(90, 110, 140)); }
};

} // namespace

TEST(LockScreenNotchViewTest, ANotchOf200By32IsDrawn298WideWithThePadlockLeftAndTheBadgeRight)
{
    ScopedVirtualScheduler clock;
    const NotchGeometry geometry {200, 32, false};
    LockScreenNotchView view(geometry, false);
    view.show();
    // The view is 98 wider than the notch, which makes room for the glyphs beside the cutout; the
    // height stays the notch's own.
    EXPECT_EQ(view.size(), QSize(298, 32));
    EXPECT_EQ(view.lock().geometry().left(), LockScreenNotchView::kInsetPt);
    // QRect's right() is the last column inside the rect, so one is added to get the edge itself.
    EXPECT_EQ(view.badge().geometry().right() + 1, 298 - LockScreenNotchView::kInsetPt);
    // For a height of 32 the padlock gives 14.976, rounded up to 15, and the badge 17.472, rounded
    // up to 18.
    EXPECT_EQ(view.lock().width(), int(std::ceil(1.3 * 0.36 * 32)));
    EXPECT_EQ(view.badge().width(), int(std::ceil(1.3 * 0.42 * 32)));
    // QRect's centre is in whole points, so a height that cannot be centred exactly is allowed to
    // be one off.
    EXPECT_NEAR(view.lock().geometry().center().y(), 16, 1);
    EXPECT_NEAR(view.badge().geometry().center().y(), 16, 1);
    EXPECT_FALSE(view.lock().isOpen());
    EXPECT_FALSE(view.badge().recognised());

    // Kept from before the change, because the open padlock is another symbol and must not move or
    // resize the widget.
    const QRect lockBefore = view.lock().geometry();
    view.setRecognised(true);
    clock->runDue();
    EXPECT_TRUE(view.lock().isOpen());
    EXPECT_TRUE(view.badge().recognised());
    EXPECT_EQ(view.lock().geometry(), lockBefore) << "nothing moves";
}

TEST(LockScreenNotchViewTest, PicturesScanningAndRecognised)
{
    ScopedRenderMode render;
    ScopedVirtualScheduler clock;
    const NotchGeometry geometry {200, 32, false};
    for (const bool recognised : {false, true}) {
        Desktop desktop;
        auto *column = new QHBoxLayout(&desktop);
        // No top margin lets the notch hang from the upper edge. With 12 below, the picture is 44
        // high, so a quarter of the way down is 11, well inside the notch's 32.
        column->setContentsMargins(20, 0, 20, 12);
        column->addWidget(new LockScreenNotchView(geometry, recognised), 0, Qt::AlignTop);
        const QImage image = renderToPng(desktop,
            recognised ? QStringLiteral("lockscreen-notch-recognised") : QStringLiteral("lockscreen-notch-scanning"));
        ASSERT_FALSE(image.isNull());
        // Black at the notch's middle, the desktop outside it.
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 4), QColor(Qt::black));
        // The side margins are 20 wide, so this corner pixel shows the desktop.
        EXPECT_EQ(image.pixelColor(4, 4), QColor(90, 110, 140));
    }
}

TEST(FaceIDCheckView, EveryFrameFitsTheViewSwellIncluded)
{
    // The times cluster around the swell, where the mark is larger than at rest and most likely to
    // reach the edge.
    for (double progress : {0.35, 0.5, 0.65, 0.8, 0.9, 1.0}) {
        SCOPED_TRACE(progress);
        FaceIDCheck check(kSize, progress);
        // Sized from the view and not from kSize, so the outermost pixels are the view's real
        // border.
        QImage image(check.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        check.render(&image);
        // Nothing drawn on the outermost pixels: the mark is whole, not clipped square.
        int touching = 0;
        // One index walks all four edges, which works because the view is square. Corners are
        // counted twice, which does not matter when the expected count is 0.
        for (int i = 0; i < image.width(); ++i) {
            touching += qAlpha(image.pixel(i, 0)) > 0 ? 1 : 0;
            touching += qAlpha(image.pixel(i, image.height() - 1)) > 0 ? 1 : 0;
            touching += qAlpha(image.pixel(0, i)) > 0 ? 1 : 0;
            touching += qAlpha(image.pixel(image.width() - 1, i)) > 0 ? 1 : 0;
        }
        EXPECT_EQ(touching, 0);
    }
}
