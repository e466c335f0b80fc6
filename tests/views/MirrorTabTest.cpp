// The mirror tab over the shared camera on a fake device: its size and shape, switching the
// camera with clicks and when it leaves the screen, the placeholder, and pictures of each state.
#include "ViewTesting.h"
#include "model/NotchViewModelFixture.h"
#include "services/CameraController.h"
#include "support/FakeFrameSource.h"
#include "views/kit/StyledButton.h"
#include "views/mirror/MirrorWidget.h"

#include <QPainter>

namespace {

// Offers a mirror of 110 - 14 = 96 points, the size that the positions in these tests are worked
// out from.
constexpr QSize kTab {200, 110};

class MirrorTabTest : public NotchViewModelFixture
{
protected:
    // The fake source is installed first and the shared controller reset after it, so that no
    // controller from before the install stays in use.
    MirrorTabTest()
    {
        auto fake = std::make_unique<FakeFrameSource>();
        // The plain pointer is taken before the move, which leaves the unique_ptr empty. The
        // platform owns the fake from then on; the tests use this pointer to steer it.
        source = fake.get();
        Platform::shared().install<FrameSource>(std::move(fake));
        CameraController::resetSharedForTesting();
    }
    // Runs before the base fixture is taken down, so the shared camera does not carry its clients
    // or running state into the next test.
    ~MirrorTabTest() override { CameraController::resetSharedForTesting(); }

    std::unique_ptr<MirrorWidget> make(QSize size = kTab)
    {
        auto widget = std::make_unique<MirrorWidget>(*vm);
        widget->resize(size);
        showOffscreen(*widget);
        return widget;
    }

    // Clicks the middle of the mirror and lets the camera start or stop.
    void clickMirror(MirrorWidget &mirror)
    {
        click(*mirror.button());
        // Waits for the stop delay and the fade together, so the same helper serves a click that
        // turns the mirror on and one that turns it off.
        clock().advance(CameraController::kStopDelayMs + MirrorWidget::kFadeMs);
        settleWidgets();
    }

    // Left half red, right half blue: a mirrored picture shows blue on the left.
    static QImage twoColourFrame()
    {
        QImage frame(320, 180, QImage::Format_RGB32);
        QPainter painter(&frame);
        painter.fillRect(0, 0, 160, 180, QColor(220, 40, 40));
        painter.fillRect(160, 0, 160, 180, QColor(40, 80, 220));
        return frame;
    }

    CameraController &camera() { return CameraController::shared(); }

    FakeFrameSource *source = nullptr;
};

} // namespace

// The side is the smaller of the width and the height less 14, but at least 44. For 60 × 110 that
// is min(60, 96) = 60; for 30 × 30 it is min(30, 16) = 16, raised to 44.
TEST_F(MirrorTabTest, TheMirrorIsTheOfferedHeightLessMarginsButAtLeast44)
{
    const struct
    {
        QSizeF offered;
        qreal side;
    } cases[] = {{{200, 110}, 96}, {{60, 110}, 60}, {{30, 30}, 44}, {{200, 200}, 186}};
    for (const auto &c : cases)
        EXPECT_EQ(MirrorWidget::side(c.offered), c.side) << c.offered.width() << "×" << c.offered.height();

    auto mirror = make();
    // The 96-point square is centred in the tab: (200 - 96) / 2 = 52 and (110 - 96) / 2 = 7. The
    // button covers the same square as the picture.
    EXPECT_EQ(mirror->mirrorRect(), QRectF(52, 7, 96, 96));
    EXPECT_EQ(mirror->button()->geometry(), QRect(52, 7, 96, 96));
}

TEST_F(MirrorTabTest, OnlyTheExactWordSquareGivesTheRoundedSquare)
{
    const QRectF square(0, 0, 96, 96);
    // Inside the rounded square's corner, outside the circle.
    const QPointF nearCorner(12, 12);
    // The point is 36 points from the centre on both axes, about 50.9 in a straight line, which is
    // past the circle's radius of 48.
    EXPECT_TRUE(MirrorWidget::shape(square, QStringLiteral("square")).contains(nearCorner));
    for (const char *other : {"circle", "Square", "", "squares"})
        EXPECT_FALSE(MirrorWidget::shape(square, QString::fromLatin1(other)).contains(nearCorner)) << other;

    // Clicks land only inside the shape.
    auto mirror = make();
    click(*mirror->button(), nearCorner);
    EXPECT_FALSE(mirror->isLive());
    // The existing mirror must pick up the new shape for its clicks: the same point that was
    // ignored a moment ago now turns it on.
    settings().setMirrorShape(QStringLiteral("square"));
    click(*mirror->button(), nearCorner);
    EXPECT_TRUE(mirror->isLive());
}

TEST_F(MirrorTabTest, AClickStartsTheCameraAndASecondStopsItTheDelayLater)
{
    auto mirror = make();
    EXPECT_EQ(mirror->placeholderText(), "Mirror");
    EXPECT_EQ(mirror->placeholderSymbol(), "web.camera");

    click(*mirror->button());
    EXPECT_TRUE(mirror->isLive());
    EXPECT_EQ(camera().clients(), 1);
    EXPECT_EQ(haptics->alignmentTapsAtMs.size(), settings().hapticFeedback() ? 1 : 0);
    // The click makes the mirror live and takes a hold on the camera at once; the camera is
    // expected to run after the due work has had its turn.
    clock().runDue();
    EXPECT_TRUE(camera().isRunning());
    EXPECT_TRUE(mirror->showsPicture());

    click(*mirror->button());
    EXPECT_FALSE(mirror->isLive());
    EXPECT_FALSE(mirror->showsPicture());
    EXPECT_EQ(camera().clients(), 0);
    // The hold is already gone, but the device runs on to the last millisecond of the delay. One
    // more millisecond stops it and closes the source.
    clock().advance(CameraController::kStopDelayMs - 1);
    EXPECT_TRUE(camera().isRunning());
    clock().advance(1);
    EXPECT_FALSE(camera().isRunning());
    EXPECT_FALSE(source->isOpen());
}

TEST_F(MirrorTabTest, WithAccessRefusedTheMirrorSaysNoAccessAndReleasesOnTheSecondClick)
{
    source->setAccess(PermissionStatus::denied(QStringLiteral("not in the video group")));
    auto mirror = make();
    clickMirror(*mirror);
    // A refused mirror still counts as live and keeps its hold on the camera, which is why a
    // second click is needed to release it.
    EXPECT_TRUE(mirror->isLive());
    EXPECT_TRUE(camera().denied());
    EXPECT_FALSE(mirror->showsPicture());
    EXPECT_EQ(mirror->placeholderText(), "No access");
    EXPECT_EQ(mirror->placeholderSymbol(), "video.slash.fill");
    EXPECT_EQ(camera().clients(), 1);

    clickMirror(*mirror);
    EXPECT_FALSE(mirror->isLive());
    EXPECT_EQ(camera().clients(), 0);
}

TEST_F(MirrorTabTest, LeavingTheScreenTurnsTheMirrorOffAndItComesBackOff)
{
    auto mirror = make();
    clickMirror(*mirror);
    ASSERT_TRUE(camera().isRunning());
    // Hiding gives up the hold at once, and the camera follows after its usual delay. Showing the
    // mirror again must not turn it back on by itself.
    mirror->hide();
    EXPECT_FALSE(mirror->isLive());
    EXPECT_EQ(camera().clients(), 0);
    clock().advance(CameraController::kStopDelayMs);
    EXPECT_FALSE(camera().isRunning());
    mirror->show();
    EXPECT_FALSE(mirror->isLive());

    // A mirror destroyed while on gives its hold back too.
    clickMirror(*mirror);
    EXPECT_EQ(camera().clients(), 1);
    mirror.reset();
    EXPECT_EQ(camera().clients(), 0);
}

TEST_F(MirrorTabTest, ClosingOneOfTwoLiveMirrorsLeavesTheCameraRunningForTheOther)
{
    auto first = make();
    auto second = make();
    clickMirror(*first);
    clickMirror(*second);
    EXPECT_EQ(camera().clients(), 2);
    // Two holds share one opened device: the second mirror joins the running camera and does not
    // open the source again.
    EXPECT_EQ(source->opens(), 1);
    clickMirror(*first);
    // The click helper has already waited out the stop delay; the further five seconds would
    // expose a late stop that ignored the second mirror's hold.
    clock().advance(5000);
    EXPECT_TRUE(camera().isRunning());
    EXPECT_TRUE(second->showsPicture());
}

TEST_F(MirrorTabTest, PicturesOfTheStates)
{
    ScopedRenderMode render;
    const QColor background(0, 0, 0);
    const QPointF centre(100, 55);

    auto mirror = make();
    const QImage off = renderToPng(*mirror, QStringLiteral("mirror-off"), background);
    // White at 0.13 over black inside the circle, nothing outside it.
    EXPECT_TRUE(near(pixelAt(off, {60, 55}), QColor(33, 33, 33), 4)) << pixelAt(off, {60, 55}).name().toStdString();
    // This point is inside the square that holds the mirror, 2 points from its left edge and 3
    // from its top, but well outside the circle.
    EXPECT_EQ(pixelAt(off, {54, 10}), background);

    hover(*mirror->button(), true);
    const QImage hovered = renderToPng(*mirror, QStringLiteral("mirror-hover"), background);
    // 46 of 255 is white at about 0.18 over black, up from 0.13 without the pointer.
    EXPECT_TRUE(near(pixelAt(hovered, {60, 55}), QColor(46, 46, 46), 4));
    hover(*mirror->button(), false);

    source->setAccess(PermissionStatus::denied());
    clickMirror(*mirror);
    renderToPng(*mirror, QStringLiteral("mirror-no-access"), background);
    // Turns the refused mirror off again. Without this the click after access is granted would be
    // the second one and release the camera.
    clickMirror(*mirror);

    source->setAccess(PermissionStatus::granted());
    clickMirror(*mirror);
    ASSERT_TRUE(mirror->showsPicture());
    source->push(twoColourFrame());
    QCoreApplication::processEvents();
    const QImage circle = renderToPng(*mirror, QStringLiteral("mirror-circle"), background);
    // Mirrored: the frame's right (blue) half shows on the left.
    EXPECT_TRUE(near(pixelAt(circle, centre - QPointF(25, 0)), QColor(40, 80, 220), 10));
    EXPECT_TRUE(near(pixelAt(circle, centre + QPointF(25, 0)), QColor(220, 40, 40), 10));
    // Aspect-filled: the 16:9 frame covers the whole circle, top to bottom.
    EXPECT_NE(pixelAt(circle, {90, 9}), background);
    // The circle spans y = 7 to 103, and both samples lie just inside it. A frame merely fitted to
    // the 96-point width would be 54 points high, from y = 28 to 82, and would miss them.
    EXPECT_NE(pixelAt(circle, {110, 101}), background);
    EXPECT_EQ(pixelAt(circle, {54, 10}), background);

    settings().setMirrorShape(QStringLiteral("square"));
    const QImage square = renderToPng(*mirror, QStringLiteral("mirror-square"), background);
    // 10 points in from the square's corner on both axes is about 53.7 from the centre, outside
    // the circle of radius 48. The next check, half a point from that corner, shows that it is
    // still rounded off.
    EXPECT_TRUE(near(pixelAt(square, {62, 17}), QColor(40, 80, 220), 10)) << "the square reaches into the corners";
    EXPECT_EQ(pixelAt(square, {52.5, 7.5}), background);
}
