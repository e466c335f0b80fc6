// The notch drawn at the top centre of its strip: the outline's size and place in each state,
// black inside and clear outside, the flared top corners, the content of the state, a click
// that opens, the pull-down growth and file drops.
#include "NotchViewsFixture.h"
#include "services/BluetoothController.h"
#include "views/bluetooth/BatteryBadge.h"
#include "views/bluetooth/BluetoothContent.h"
#include "views/bluetooth/BluetoothDeviceRow.h"
#include "views/bluetooth/BluetoothWidget.h"
#include "views/calendar/CalendarContent.h"
#include "views/kit/Blur.h"
#include "views/kit/ContentSlot.h"
#include "views/kit/Visualizer.h"
#include "views/music/MusicContent.h"
#include "views/music/ProgressScrubber.h"
#include "views/notch/ClosedView.h"
#include "views/notch/CutoutRow.h"
#include "views/notch/OpenedView.h"
#include "views/notch/PeekView.h"

#include "support/PaintRecorder.h"
#include "support/Wait.h"

#include <QBackingStore>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QMimeData>
#include <QPainter>
#include <functional>

namespace {

class NotchRootView_ : public NotchViewsFixture
{
protected:
    // The root view with a track playing (its player held unanswered, so nothing replaces the
    // track), shown in `backdrop` on white, where whatever is drawn outside the outline or left
    // unpainted within it shows. Give the root back (`root->setParent(nullptr)`) before
    // `backdrop` goes: the fixture owns it.
    void showPlaying(QWidget &backdrop, bool opened = false, bool hovering = false)
    {
        MusicContent::registerViews(launcher);
        remakeViewModel();
        auto &players = static_cast<FakeScriptedPlayer &>(Platform::shared().get<ScriptedPlayer>());
        players.running = {MediaSource::Spotify};
        players.holdAnswers = true;
        settings().setPreferredMediaSource(QStringLiteral("spotify"));
        MediaController::shared().applyPreview(track(QStringLiteral("Song")), QImage(), true, 81);
        clock().runDue();
        if (opened)
            vm->open();
        vm->setHovering(hovering);
        makeRoot(1280, 320);
        QPalette white;
        white.setColor(QPalette::Window, Qt::white);
        backdrop.setPalette(white);
        backdrop.setAutoFillBackground(true);
        backdrop.resize(root->size());
        root->setParent(&backdrop);
        root->move(0, 0);
        showOffscreen(backdrop);
        root->show();
        clock().advance(2000); // the content's fade in
        settleWidgets();
    }
};

// Pictures draw every animation at its end.
class NotchRootViewPicture : public NotchViewsFixture
{
protected:
    ScopedRenderMode m_render;
};

} // namespace

TEST_F(NotchRootViewPicture, ClosedNotchIsABlackShapeWithFlaredTopCornersAtTheTopCentre)
{
    makeRoot(760, 120);
    const QImage image = picture(QStringLiteral("notch-closed"));
    // 200 × 24 drawn notch; the shape adds 2 × 7 for the flares: x 273…487 on a 760 strip.
    EXPECT_EQ(vm->shapeSize(), QSizeF(214, 24));
    for (qreal y : {0.25, 1.25, 3.25}) {
        const auto [left, right] = opaqueRow(image, y);
        EXPECT_NEAR(left, 273 + flareInset(7, y), 1) << "flare at " << y;
        EXPECT_NEAR(right, 487 - flareInset(7, y), 1) << "flare at " << y;
    }
    EXPECT_EQ(opaqueRow(image, 12), std::make_pair(qreal(280), qreal(480))) << "below the flares the body is 200 wide";
    EXPECT_TRUE(isBlack(pixelAt(image, {380, 12})));
    EXPECT_EQ(pixelAt(image, {274, 6}).alpha(), 0) << "the flare curves away below the top";
    EXPECT_EQ(pixelAt(image, {281, 22}).alpha(), 0) << "rounded bottom corner";
    EXPECT_EQ(pixelAt(image, {380, 25}).alpha(), 0) << "nothing below";
    EXPECT_EQ(pixelAt(image, {260, 12}).alpha(), 0) << "nothing beside";
    EXPECT_EQ(opaqueSpan(image, 380 * 2), std::make_pair(0, 47));
}

TEST_F(NotchRootViewPicture, HoveredClosedNotchGrowsAndCastsItsShadow)
{
    vm->setHovering(true);
    makeRoot(760, 120);
    const QImage image = picture(QStringLiteral("notch-closed-hovered"));
    // 214 × 1.09 and 24 × 1.09, rounded: 233 × 26.
    EXPECT_EQ(vm->shapeSize(), QSizeF(233, 26));
    const auto [left, right] = opaqueRow(image, 13, 250);
    EXPECT_NEAR(left, 263.5 + 7, 1);
    EXPECT_NEAR(right, 496.5 - 7, 1);
    EXPECT_GT(pixelAt(image, {380, 30}).alpha(), 20) << "the shadow falls below";
    EXPECT_LT(pixelAt(image, {380, 30}).alpha(), 200);
}

TEST_F(NotchRootViewPicture, OpenedNookIsTheWideShapeWithItsContentAndHairline)
{
    BatteryMonitor::shared().setPresent(true);
    BatteryMonitor::shared().setPercentage(87);
    vm->open();
    makeRoot(1280, 320);
    const QImage image = picture(QStringLiteral("notch-opened-nook"));
    // music 8, calendar 7, mirror 3 and to-do 5 cells, 13 pt gaps, 28 pt margins.
    const QSizeF size = vm->shapeSize();
    EXPECT_EQ(size, QSizeF(1125 + 28, 24 + 137));
    const qreal left = (1280 - size.width()) / 2;
    const auto [topLeft, topRight] = opaqueRow(image, 1.25);
    EXPECT_NEAR(topLeft, left + flareInset(14, 1.25), 1);
    EXPECT_NEAR(topRight, left + size.width() - flareInset(14, 1.25), 1);
    EXPECT_EQ(opaqueRow(image, 80, 250), std::make_pair(left + 14, left + size.width() - 14));
    EXPECT_TRUE(isBlack(pixelAt(image, {640, 150})));
    // The inner half of the 7 % white hairline lines the bottom edge; the middle stays black.
    const QColor edge = pixelAt(image, {640, 160.6});
    EXPECT_GT(edge.red(), 4);
    EXPECT_LT(edge.red(), 0.07 * 255 + 4);
    EXPECT_EQ(root->contentStatus(), NotchStatus::opened);
    EXPECT_TRUE(qobject_cast<OpenedView *>(root->slot().content()));
}

TEST_F(NotchRootViewPicture, PeekShapeFollowsTheActivity)
{
    vm->showActivity(LiveActivity::volume(0.5f, false), 3);
    makeRoot(760, 120);
    const QImage image = picture(QStringLiteral("notch-peek-volume"));
    // w + 232 by h + 4, plus the flares; an unregistered peek draws nothing inside.
    EXPECT_EQ(vm->shapeSize(), QSizeF(446, 28));
    EXPECT_EQ(opaqueRow(image, 12, 250), std::make_pair(qreal(164), qreal(596)));
    EXPECT_TRUE(isBlack(pixelAt(image, {380, 20})));
    auto *peek = qobject_cast<PeekView *>(root->slot().content());
    ASSERT_TRUE(peek);
    EXPECT_EQ(peek->content(), nullptr);
}

TEST_F(NotchRootViewPicture, OutlineFollowsTheStatusWhileContentFollowsTheOverride)
{
    vm->open();
    vm->setContentStatusOverride(NotchStatus::closed);
    makeRoot(1280, 320);
    EXPECT_EQ(root->contentStatus(), NotchStatus::closed);
    EXPECT_TRUE(qobject_cast<ClosedView *>(root->slot().content()));
    EXPECT_EQ(root->panel().shapeRect().size(), vm->shapeSize()) << "sized for the opened state";
    EXPECT_EQ(root->panel().look().topRadius, NotchRootView::kOpenedTopRadius);
    // The closed slot: the closed content width plus 2 × 7, inset 7.
    EXPECT_EQ(root->slot().slotSize(), QSizeF(214, 24));
}

TEST_F(NotchRootView_, StatusChangesSwapTheContentAndAnimateTheOutlineOnTheViewModelsSpring)
{
    makeRoot(1280, 320);
    EXPECT_TRUE(qobject_cast<ClosedView *>(root->slot().content()));
    vm->open();
    EXPECT_TRUE(qobject_cast<OpenedView *>(root->slot().content()));
    EXPECT_EQ(root->panel().look().width, 214) << "the outline starts where it was";
    clock().advance(100);
    const qreal midway = root->panel().look().width;
    EXPECT_GT(midway, 214);
    clock().advance(2000);
    EXPECT_EQ(root->panel().look().width, vm->shapeSize().width());
    EXPECT_EQ(root->panel().look().bottomRadius, 22);
    EXPECT_EQ(root->panel().look().shadowRadius, 18);
}

TEST_F(NotchRootView_, ClickOpensTheClosedOrPeekingNotchUnlessTheTourRuns)
{
    makeRoot();
    const QPointF centre = root->panel().shapeRect().center();
    click(root->panel(), root->panel().shapeRect().topLeft() + QPointF(1, 10)); // beside the body
    EXPECT_EQ(vm->status(), NotchStatus::closed) << "outside the outline";

    vm->showActivity(LiveActivity::volume(0.3f, false), 3);
    click(root->panel(), root->panel().shapeRect().center());
    EXPECT_EQ(vm->status(), NotchStatus::opened);
    click(root->panel(), root->panel().shapeRect().center());
    EXPECT_EQ(vm->status(), NotchStatus::opened) << "the opened background does not react";

    vm->close(0);
    clock().advance(1000);
    OnboardingFlow::shared().setRunning(true);
    click(root->panel(), centre);
    EXPECT_EQ(vm->status(), NotchStatus::closed) << "a running tour owns the notch";
}

TEST_F(NotchRootView_, PullDownGrowsOnlyTheClosedNotch)
{
    makeRoot();
    vm->setGestureProgress(1);
    EXPECT_DOUBLE_EQ(root->panel().growth(), 1 + NotchRootView::kPullGrowth);
    vm->showActivity(LiveActivity::volume(0.3f, false), 3);
    EXPECT_DOUBLE_EQ(root->panel().growth(), 1) << "a peek does not grow";
}

// What the panel's shadow alone looks like at its present look and growth: the outline
// blurred whole, placed as the panel places it.
QImage shadowAlone(const NotchPanel &panel, QSize pixels)
{
    const NotchPanel::Look &look = panel.look();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kPictureScale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF anchor = panel.pos() + QPointF(panel.shapeRect().center().x(), 0);
    painter.translate(anchor);
    painter.scale(panel.growth(), panel.growth());
    painter.translate(-anchor + panel.pos());
    const Blur::Shadow shadow = Blur::shadow(panel.outline(), QColor::fromRgbF(0, 0, 0, look.shadowOpacity),
        look.shadowRadius, kPictureScale * panel.growth());
    painter.drawImage(shadow.topLeft + QPointF(0, look.shadowOffset), shadow.image);
    return image;
}

TEST_F(NotchRootView_, MovingAndGrowingNotchesCastTheShadowOfTheirWholeOutline)
{
    const struct
    {
        const char *name;
        std::function<void()> act;
    } cases[] = {
        {"opening",
            [&] {
                vm->open();
                clock().advance(90);
            }},
        {"closing",
            [&] {
                vm->open();
                clock().advance(2000);
                vm->close(0);
                clock().advance(70);
            }},
        {"pulled",
            [&] {
                vm->setHovering(true);
                clock().advance(2000);
                vm->setGestureProgress(0.55);
            }},
    };
    for (const auto &c : cases) {
        remakeViewModel();
        makeRoot(1280, 320);
        c.act();
        const NotchPanel &panel = root->panel();
        ASSERT_GT(panel.look().shadowOpacity, 0) << c.name;
        const QImage drawn = picture(QStringLiteral("notch-shadow-%1").arg(QLatin1String(c.name)));
        const QImage expected = shadowAlone(panel, drawn.size());
        // Below the outline the shadow is all there is.
        const int below = int(std::ceil(panel.look().height * panel.growth() * kPictureScale)) + 2;
        int largest = 0;
        for (int y = below; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
                largest = std::max({largest, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                    std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        }
        // (Compositing the panel into the picture rounds a few pixels by up to 2.)
        EXPECT_LE(largest, 2) << c.name;
        EXPECT_GT(qAlpha(drawn.pixel(drawn.width() / 2, below + 4)), 10) << c.name << ": the shadow shows";
    }
}

// The shadow is laid on only around the body the panel covers in opaque black: everywhere
// outside the outline (clear of its antialiased edge) it must be the whole shadow, at the
// opened look and at looks of a spring between.
TEST_F(NotchRootView_, APanelsShadowShowsWholeAroundItsOutline)
{
    const struct
    {
        const char *name;
        NotchPanel::Look look;
        qreal centreX;
    } cases[] = {{"opened", {664, 196, 14, 22, 0.5, 18, 8}, 400},
        {"opening", {431.26, 97.55, 10.3, 19.1, 0.31, 15.2, 5.4}, 380.4},
        {"hovered", {233, 26, 7, 16.5, 0.38, 13, 6}, 300.5}};
    for (const auto &c : cases) {
        QWidget strip;
        strip.setAttribute(Qt::WA_TranslucentBackground);
        strip.resize(800, 320);
        NotchPanel panel(&strip);
        panel.setLook(c.look, c.centreX);
        const QImage drawn = renderToPng(strip, QStringLiteral("notch-panel-shadow-%1").arg(QLatin1String(c.name)));
        const QImage expected = shadowAlone(panel, drawn.size());
        QImage covered(drawn.size(), QImage::Format_Alpha8);
        covered.fill(0);
        {
            QPainter p(&covered);
            p.scale(kPictureScale, kPictureScale);
            p.translate(panel.pos());
            p.fillPath(panel.outline(), Qt::black);
            p.strokePath(panel.outline(), QPen(Qt::black, 2));
        }
        int largest = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                if (qAlpha(covered.pixel(x, y)) != 0)
                    continue;
                const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
                largest = std::max({largest, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                    std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        }
        // (The stretched shadow and the picture's compositing round a few pixels by up to 2.)
        EXPECT_LE(largest, 2) << c.name;
        const QPointF side = (panel.pos() + QPointF(panel.shapeRect().left() + c.look.topRadius - 4, c.look.height / 2))
            * kPictureScale;
        EXPECT_GT(qAlpha(drawn.pixel(side.toPoint())), 10) << c.name << ": the shadow shows beside the body";
    }
}

TEST_F(NotchRootView_, ASpringFrameRepaintsWhereThePanelAndItsShadowWereAndAreNotTheWholeView)
{
    // Each frame changes the shadow's reach or the growth; the window is cleared and sent to
    // the X server only where the panel drew before and draws now.
    const struct
    {
        const char *name;
        std::function<void()> act;
    } cases[] = {
        {"opening", [&] { vm->open(); }},
        {"closing",
            [&] {
                vm->open();
                clock().advance(2000);
                settleWidgets();
                vm->close(0);
            }},
        {"pulled",
            [&] {
                vm->setHovering(true);
                clock().advance(2000);
                settleWidgets();
                vm->setGestureProgress(0.55);
            }},
    };
    for (const auto &c : cases) {
        remakeViewModel();
        makeRoot(1600, 480);
        settleWidgets();
        PaintRecorder recorder(*root);
        c.act();
        for (int frame = 0; frame < 6; ++frame) {
            clock().advance(16);
            settleWidgets();
        }
        const QRegion painted = recorder.painted();
        ASSERT_FALSE(painted.isEmpty()) << c.name << ": the frames were drawn";
        const QRect panel = root->panel().geometry();
        EXPECT_TRUE(painted.boundingRect().intersects(panel)) << c.name;
        EXPECT_FALSE(painted.contains(QPoint(2, root->height() - 2))) << c.name << ": far from the panel";
        EXPECT_LT(painted.boundingRect().bottom(), root->height() - 100) << c.name;
    }
}

class NotchRootViewDrops : public NotchViewsFixture
{
protected:
    // Sends a drag of `mime` onto the panel at `at`, then drops it when `drop`.
    bool drag(const QMimeData &mime, QPointF at, bool drop)
    {
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(&root->panel(), &enter);
        if (!drop)
            return enter.isAccepted();
        QDropEvent dropEvent(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(&root->panel(), &dropEvent);
        return dropEvent.isAccepted();
    }
};

TEST_F(NotchRootViewDrops, AFileDraggedOverTheClosedNotchOpensTheTrayAndTheDropAddsIt)
{
    makeRoot();
    QFile file(m_home.file(QStringLiteral("notes.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kept");
    file.close();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file.fileName()), QUrl(QStringLiteral("https://example.com/page"))});

    EXPECT_TRUE(drag(mime, root->panel().shapeRect().center(), false));
    EXPECT_TRUE(vm->isDropTarget());
    EXPECT_EQ(vm->status(), NotchStatus::opened);
    EXPECT_EQ(vm->tab(), NotchTab::tray);

    EXPECT_TRUE(drag(mime, root->panel().shapeRect().center(), true));
    EXPECT_FALSE(vm->isDropTarget()) << "the drop ends the hover, so leaving closes the panel";
    ASSERT_TRUE(waitUntil([&] { return !vm->tray().items().isEmpty() && !vm->tray().isAdding(); }));
    ASSERT_EQ(vm->tray().items().size(), 1) << "only local files reach the tray";
    EXPECT_EQ(vm->tray().items()[0].fileName(), "notes.txt");
}

TEST_F(NotchRootViewDrops, PdfDataWithoutAFileReachesTheTrayAsAFile)
{
    makeRoot();
    QMimeData mime;
    mime.setData(QStringLiteral("application/pdf"), "%PDF-1.4");
    mime.setUrls({QUrl(QStringLiteral("https://example.com/papers/Invoice"))});
    EXPECT_TRUE(drag(mime, root->panel().shapeRect().center(), true));
    ASSERT_TRUE(waitUntil([&] { return !vm->tray().items().isEmpty() && !vm->tray().isAdding(); }));
    EXPECT_EQ(vm->tray().items()[0].fileName(), "Invoice.pdf");
}

TEST_F(NotchRootViewDrops, ADropOfNothingUsableLeavesTheTrayUnchanged)
{
    makeRoot();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(m_home.file(QStringLiteral("gone.txt")))});
    EXPECT_TRUE(drag(mime, root->panel().shapeRect().center(), true));
    EXPECT_FALSE(vm->isDropTarget());
    QCoreApplication::processEvents();
    EXPECT_FALSE(vm->tray().isAdding());
    EXPECT_TRUE(vm->tray().items().isEmpty());
}

TEST_F(NotchRootViewDrops, NoDropTargetInRenderMode)
{
    ScopedRenderMode render;
    makeRoot();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(m_home.file(QStringLiteral("a.png")))});
    EXPECT_FALSE(root->panel().acceptDrops());
    EXPECT_FALSE(drag(mime, root->panel().shapeRect().center(), false));
    EXPECT_FALSE(vm->isDropTarget());
}

TEST_F(NotchRootViewPicture, AFadedListInsideTheNookIsDrawnToItsSectionsEdges)
{
    BluetoothContent::registerViews();
    for (NookSection section : NookSection::allCases())
        settings().setEnabled(section == NookSection::music || section == NookSection::bluetooth, section);
    BluetoothController::shared().setStateForRendering(true, BluetoothController::fixtureDevices());
    vm->open();
    makeRoot(1280, 320);
    const QImage image = picture(QStringLiteral("notch-opened-bluetooth"));
    auto *tab = root->findChild<BluetoothWidget *>();
    ASSERT_TRUE(tab);
    // The three rows the section has room for; the others are reached by scrolling.
    const QList<BluetoothDeviceRow *> rows = tab->rows().mid(0, 3);
    ASSERT_EQ(rows.size(), 3);
    // Lit pixels in a rectangle of a widget, as the picture shows them.
    const auto lit = [&](const QWidget &widget, const QRectF &rect) {
        const QRectF inRoot(QPointF(widget.mapTo(root.get(), QPoint(0, 0))) + rect.topLeft(), rect.size());
        int count = 0;
        for (qreal y = inRoot.top(); y < inRoot.bottom(); y += 0.5) {
            for (qreal x = inRoot.left(); x < inRoot.right(); x += 0.5)
                count += pixelAt(image, {x, y}).value() > 60 ? 1 : 0;
        }
        return count;
    };
    // Every row's disc shows, the last one's top half above the fade.
    for (const BluetoothDeviceRow *row : rows)
        EXPECT_GT(lit(*row, QRectF(0, 0, 40, BluetoothDeviceRow::kHeightPt / 2)), 20)
            << row->device().name.toStdString();
    // The badges are whole: their right halves (the symbol) are drawn too.
    for (const BluetoothDeviceRow *row : rows) {
        if (const QWidget *badge = row->batteryBadge()) {
            EXPECT_GT(lit(*badge, QRectF(badge->width() / 2.0, 0, badge->width() / 2.0, badge->height() / 2.0)), 4)
                << row->device().name.toStdString();
        }
    }
}

TEST_F(NotchRootView_, ARepaintOfThePlayingBarAloneLeavesTheNookAsItWas)
{
    MusicContent::registerViews(launcher);
    CalendarContent::registerViews();
    vm->open();
    makeRoot(1280, 320);
    clock().advance(2000); // the content's fade in
    settleWidgets();
    auto *bar = root->findChild<ProgressScrubber *>();
    ASSERT_TRUE(bar);
    // Only the bar's area is drawn again, cut from the panel's group on its own.
    const QRect part(bar->mapTo(root.get(), QPoint(0, 0)), bar->size());
    const auto shown = [&] {
        const auto *stored = dynamic_cast<const QImage *>(root->backingStore()->paintDevice());
        return stored ? stored->copy(part) : QImage();
    };
    const QImage before = shown();
    ASSERT_NE(before, QImage(before.size(), before.format()).convertToFormat(before.format()));
    bar->update();
    settleWidgets();
    EXPECT_EQ(shown(), before);
}

TEST_F(NotchRootView_, ASmallRepaintAnywhereDrawsWhatTheWholePanelsPaintDrew)
{
    // Parts wholly inside the outline skip its cut, its shadow and its hairline: those on its
    // edge, in its corners or within the hairline's reach must not.
    struct Case
    {
        const char *name;
        bool opened;
        bool hovering;
        // The part, in the shape's points from its top-left corner; empty for the bars.
        QRectF part;
    };
    const Case cases[] = {
        {"the closed notch's playing bars", false, false, {}},
        {"a flared top corner", false, false, {0, 0, 12, 12}},
        {"a rounded bottom corner", false, false, {5, 14, 14, 10}},
        {"inside the sides, across a bottom corner's curve", false, false, {270, 14, 16, 8}},
        {"across the bottom edge", false, false, {60, 18, 20, 12}},
        {"the hovered notch's shadow and edge", false, true, {60, 16, 30, 20}},
        {"the middle of the Nook", true, false, {400, 60, 40, 40}},
        {"down to the Nook's bottom edge", true, false, {400, 130, 40, 31}},
        {"across the closed notch's side", false, false, {4, 4, 6, 8}},
    };
    for (const Case &c : cases) {
        QWidget backdrop;
        showPlaying(backdrop, c.opened, c.hovering);
        QRect part;
        if (c.part.isEmpty()) {
            auto *bars = qobject_cast<ClosedView *>(root->slot().content())->row().trailing();
            ASSERT_TRUE(bars) << c.name;
            part = QRect(bars->mapTo(root.get(), QPoint(0, 0)), bars->size());
        } else {
            const QPointF origin = root->panel().mapTo(root.get(), root->panel().shapeOrigin());
            part = c.part.translated(origin).toAlignedRect();
        }
        const auto shown = [&] {
            const auto *stored = dynamic_cast<const QImage *>(backdrop.backingStore()->paintDevice());
            return stored ? stored->copy(part) : QImage();
        };
        const QImage before = shown();
        ASSERT_FALSE(before.isNull()) << c.name;
        root->update(part);
        settleWidgets();
        EXPECT_EQ(shown(), before) << c.name;
        root->setParent(nullptr); // the fixture owns it
    }
}

TEST_F(NotchRootView_, TheBarsPaintThePanelsBlackBeneathThemOnlyWhileNothingBetweenFadesThem)
{
    // Standing on the panel's plain black, the bars paint it themselves and Qt skips what lies
    // beneath them. Content fading over the panel would then show that black missing: on a
    // white backdrop, a gap between two bars would turn grey.
    struct Case
    {
        const char *name;
        std::function<void(ClosedView &)> change;
        bool paintsTheBlack;
        // Leaving content shrinks as it fades: its gap moves.
        bool checksTheGap = true;
    };
    const Case cases[] = {
        {"resting", [](ClosedView &) {}, true},
        {"the closed content fading",
            [](ClosedView &closed) {
                auto *fade = new QGraphicsOpacityEffect;
                fade->setOpacity(0.5);
                closed.setGraphicsEffect(fade);
            },
            false},
        {"the row fading",
            [](ClosedView &closed) {
                auto *fade = new QGraphicsOpacityEffect;
                fade->setOpacity(0.5);
                closed.row().setGraphicsEffect(fade);
            },
            false},
        {"the content leaving as the notch opens",
            [this](ClosedView &) {
                vm->open();
                clock().advance(40); // halfway through its fade
            },
            false, false},
    };
    for (const Case &c : cases) {
        QWidget backdrop;
        showPlaying(backdrop);
        auto *closed = qobject_cast<ClosedView *>(root->slot().content());
        ASSERT_TRUE(closed) << c.name;
        QPointer<Visualizer> bars = qobject_cast<Visualizer *>(closed->row().trailing());
        ASSERT_TRUE(bars) << c.name;
        EXPECT_EQ(bars->backdrop(), QColor(Qt::black)) << c.name << ": at rest first";
        // Between the first two bars, halfway down: never a bar's pixel.
        const QPoint gap = bars->mapTo(&backdrop, QPoint(4, bars->height() / 2));

        c.change(*closed);
        bars->update();
        settleWidgets();
        ASSERT_TRUE(bars) << c.name;
        EXPECT_EQ(bars->backdrop().isValid(), c.paintsTheBlack) << c.name;
        const auto *stored = dynamic_cast<const QImage *>(backdrop.backingStore()->paintDevice());
        ASSERT_TRUE(stored) << c.name;
        if (c.checksTheGap) {
            EXPECT_EQ(stored->pixel(gap), qRgb(0, 0, 0)) << c.name;
        }
        root->setParent(nullptr); // the fixture owns it
    }
}

TEST_F(NotchRootView_, ContentGrowingIntoTheNookEndsWhereItThenRests)
{
    // The content's last frames, a hair from its place, are drawn where and as it then rests:
    // no jump when its transition ends.
    MusicContent::registerViews(launcher);
    CalendarContent::registerViews();
    makeRoot(1280, 320);
    settleWidgets();
    vm->open();
    const auto shownContent = [&] {
        const QWidget *content = root->slot().content();
        const QRect inner = QRect(content->mapTo(root.get(), QPoint(0, 0)), content->size()).adjusted(4, 4, -4, -4);
        const auto *stored = dynamic_cast<const QImage *>(root->backingStore()->paintDevice());
        return stored ? stored->copy(inner) : QImage();
    };
    int frames = 0;
    while (root->slot().contentPhase().opacity < 0.999 && frames++ < 60) {
        clock().advance(16);
        settleWidgets();
    }
    ASSERT_FALSE(root->slot().contentPhase().isIdentity()) << "still growing in";
    const QImage nearlyIn = shownContent();
    clock().advance(2000);
    settleWidgets();
    ASSERT_TRUE(root->slot().contentPhase().isIdentity());
    const QImage rested = shownContent();
    ASSERT_EQ(nearlyIn.size(), rested.size());
    // (Text drawn through the transition's picture is smoothed against clear pixels, not the
    // black under it, so its edges differ by some levels: 0.43 on average here; shifted by a
    // pixel, by about three.)
    double total = 0;
    for (int y = 0; y < rested.height(); ++y) {
        for (int x = 0; x < rested.width(); ++x) {
            const QRgb a = nearlyIn.pixel(x, y), b = rested.pixel(x, y);
            total += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    }
    EXPECT_LT(total / (3.0 * rested.width() * rested.height()), 1.0) << "levels on average";
}
