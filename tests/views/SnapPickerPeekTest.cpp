// The window-snap picker: its cells in each thumbnail, the frames it reports in the notch
// panel's space, the highlight and a click that commits.
#include "views/notch/SnapPickerPeek.h"
#include "NotchViewsFixture.h"
#include "views/kit/ContentSlot.h"
#include "views/kit/Ink.h"
#include "views/notch/PeekView.h"

#include <cmath>

namespace {

// Follows the snap picker from cell geometry to commit. The view model shows the activity, the
// root puts a picker in its peek, and the picker reports each cell's frame back to the view model,
// which uses the frames to find the cell under a point. A highlight goes the other way, from the
// view model to the thumbnails. Cells are keyed by layout and zone together. Frames and pixels are
// read after the clock has moved on and the widgets have settled, since the shape grows to its
// size over time.
class SnapPicker : public NotchViewsFixture
{
protected:
    // Neither cast is checked before use, so call this while the picker is up, after showPicker().
    // The reference is good for as long as that peek's content lives.
    SnapPickerPeek &picker()
    {
        auto *peek = qobject_cast<PeekView *>(root->slot().content());
        return *qobject_cast<SnapPickerPeek *>(peek->content());
    }
    void showPicker()
    {
        vm->showActivity(of(LiveActivity::Kind::windowSnap), 3600);
        clock().advance(2000); // the shape settles at its peek size
        settleWidgets();
    }
    // An id that the layout lacks gives a default reference, which then finds no frame; the id
    // alone is not enough, as "tr" occurs in three layouts.
    static SnapZoneRef ref(SnapTemplate layout, const char *id)
    {
        for (const SnapZone &zone : snapZones(layout)) {
            if (zone.id == QLatin1String(id))
                return {layout, zone};
        }
        return {};
    }
};

class SnapPickerPicture : public SnapPicker
{
protected:
    // As a member of the derived fixture it is made after the base fixture and before the test
    // body, and is destroyed before the base.
    ScopedRenderMode m_render;
};

void expectRect(const QRectF &actual, const QRectF &expected, const char *what)
{
    EXPECT_NEAR(actual.x(), expected.x(), 0.01) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 0.01) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 0.01) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 0.01) << what;
}

} // namespace

TEST(SnapTemplateThumbCells, SitThreePointsApartAndTouchTheEdges)
{
    const QSizeF thumb(84, 48);
    struct Case
    {
        SnapTemplate layout;
        const char *id;
        QRectF expected;
    };
    // Neighbours each give up 1.5 of the 3 point gap, and outer edges give up nothing. In the
    // fancy top row a third of 84 is 28: "tl" is 28 - 1.5 = 26.5 wide, while "tc" starts at 29.5
    // and loses 1.5 on both sides, leaving 25.
    const Case cases[] {
        {SnapTemplate::fancy, "tl", {0, 0, 26.5, 48 * 0.42 - 1.5}},
        {SnapTemplate::fancy, "tc", {29.5, 0, 25, 48 * 0.42 - 1.5}},
        {SnapTemplate::fancy, "bl", {0, 48 * 0.42 + 1.5, 40.5, 48 * (1 - 0.42) - 1.5}},
        {SnapTemplate::focus, "main", {0, 0, 54.5, 48}},
        {SnapTemplate::fullScreen, "all", {0, 0, 84, 48}},
        {SnapTemplate::quarters, "br", {43.5, 25.5, 40.5, 22.5}},
    };
    for (const Case &c : cases) {
        for (const SnapZone &zone : snapZones(c.layout)) {
            if (zone.id == QLatin1String(c.id))
                expectRect(SnapTemplateThumb::cellRect(zone, thumb), c.expected, c.id);
        }
    }
    // The same height written as a number: 48 * 0.42 = 20.16, less 1.5.
    EXPECT_NEAR(SnapTemplateThumb::cellRect(snapZones(SnapTemplate::fancy)[0], thumb).height(), 18.66, 0.01);
}

TEST_F(SnapPicker, ReportsFifteenCellFramesInTheNotchPanelsSpace)
{
    vm->setGeometry({200, 32, false});
    makeRoot(760, 260);
    showPicker();
    const QHash<SnapZoneRef, QRectF> frames = vm->snapZoneFrames();
    // Cells per layout. If the key ignored the layout, the repeated ids would overwrite each other
    // and the count would fall short of 15.
    EXPECT_EQ(frames.size(), 5 + 4 + 2 + 3 + 1);
    const SnapZoneRef fancyTr = ref(SnapTemplate::fancy, "tr");
    const SnapZoneRef quartersTr = ref(SnapTemplate::quarters, "tr");
    const SnapZoneRef focusTr = ref(SnapTemplate::focus, "tr");
    EXPECT_NE(frames.value(fancyTr), frames.value(focusTr)) << "equal ids of different layouts are different cells";
    EXPECT_TRUE(frames.contains(quartersTr));

    // The peek is 504 wide plus the 7 pt flares; the row starts 18 pt in, 12 pt below a 32 pt
    // notch, one 84 + 12 step per layout.
    EXPECT_EQ(vm->shapeSize(), QSizeF(518, 32 + 92));
    expectRect(frames.value(ref(SnapTemplate::fancy, "tl")), {7 + 18, 44, 26.5, 48 * 0.42 - 1.5}, "fancy tl");
    expectRect(frames.value(ref(SnapTemplate::fullScreen, "all")), {7 + 18 + 4 * 96, 44, 84, 48}, "full screen");
    // Focus is fourth in the row, so three steps of 96 precede it. Its main zone takes 56 of the
    // 84, and "tr" starts half a gap later: 25 + 288 + 57.5 = 370.5.
    expectRect(frames.value(focusTr), {7 + 18 + 3 * 96 + 56 + 1.5, 44, 84 - 56 - 1.5, 22.5}, "focus tr");
}

TEST_F(SnapPicker, TheViewModelFindsTheCellUnderThePointerFromTheReportedFrames)
{
    makeRoot(760, 260);
    showPicker();
    const QRectF cell = vm->snapZoneFrames().value(ref(SnapTemplate::splitScreen, "r"));
    // A missing key would give an empty rectangle, and its centre would say nothing about the
    // lookup below.
    ASSERT_FALSE(cell.isEmpty());
    EXPECT_EQ(vm->snapZone(cell.center()), ref(SnapTemplate::splitScreen, "r"));
}

TEST_F(SnapPicker, HighlightLightsOnlyTheCellItNames)
{
    makeRoot(760, 260);
    showPicker();
    vm->setSnapHighlight(ref(SnapTemplate::focus, "tr"));
    // Moves past the highlight's fade, so the pixels have their final colour.
    clock().advance(SnapTemplateThumb::kHighlightMs);
    const QImage image = renderToPng(picker(), QStringLiteral("snap-picker-check"));
    auto cellColour = [&](SnapTemplate layout, const char *id) {
        for (SnapTemplateThumb *thumb : picker().thumbs()) {
            if (thumb->layout() != layout)
                continue;
            const QRectF cell = thumb->cellRect(ref(layout, id).zone);
            // The picture is of the picker and a cell is in its thumbnail's coordinates, so the
            // thumbnail's position is added.
            return pixelAt(image, thumb->geometry().topLeft() + cell.center());
        }
        return QColor();
    };
    EXPECT_TRUE(near(cellColour(SnapTemplate::focus, "tr"), Ink::accent()));
    // The other two "tr" cells keep the resting grey, which shows that the highlight is matched by
    // layout as well as by id.
    EXPECT_TRUE(near(cellColour(SnapTemplate::fancy, "tr"), QColor::fromRgbF(0.17, 0.17, 0.17), 3));
    EXPECT_TRUE(near(cellColour(SnapTemplate::quarters, "tr"), QColor::fromRgbF(0.17, 0.17, 0.17), 3));
}

TEST_F(SnapPicker, AClickOnACellHighlightsItAndCommitsAtOnce)
{
    vm->setScreenVisibleFrame(QRectF(0, 0, 1440, 875));
    makeRoot(760, 260);
    showPicker();
    // Quarters is the second thumbnail in the row; the cell below is looked up in that layout, so
    // the index and the layout must agree.
    SnapTemplateThumb *quarters = picker().thumbs()[1];
    const QRectF bottomLeft = quarters->cellRect(ref(SnapTemplate::quarters, "bl").zone);
    click(*quarters, bottomLeft.topLeft() + QPointF(0.5, 0.5)); // the whole rectangle takes clicks
    EXPECT_EQ(vm->status(), NotchStatus::closed) << "the snap ended";
    // With no window dragged or captured nothing moves, but the peek still closes.
    EXPECT_FALSE(vm->snapHighlight());
}

TEST_F(SnapPickerPicture, PickerShowsTheFiveLayoutsWithAHighlightedZone)
{
    vm->setSnapHighlight(ref(SnapTemplate::fancy, "tc"));
    // Here the activity and its highlight come before the root, so the root is built with the peek
    // already on.
    vm->showActivity(of(LiveActivity::Kind::windowSnap), 3600);
    makeRoot(760, 200);
    const QImage image = picture(QStringLiteral("notch-peek-snap-picker"));
    EXPECT_EQ(vm->shapeSize(), QSizeF(518, 24 + 92));
    // The body alone is measured, without flares: 632 - 128 = 504, centred in the 760 wide root as
    // (760 - 504) / 2 = 128.
    EXPECT_EQ(opaqueRow(image, 60, 250), std::make_pair(qreal(128), qreal(632)));
    const QRectF tc = vm->snapZoneFrames().value(ref(SnapTemplate::fancy, "tc"));
    // Reported frames start at the shape's corner and the picture at the root's, so this offset is
    // added to each point read.
    const QPointF origin = root->panel().mapTo(root.get(), root->panel().shapeOrigin());
    EXPECT_TRUE(near(pixelAt(image, origin + tc.center()), Ink::accent()));
    const QRectF tl = vm->snapZoneFrames().value(ref(SnapTemplate::fancy, "tl"));
    EXPECT_TRUE(near(pixelAt(image, origin + tl.center()), QColor::fromRgbF(0.17, 0.17, 0.17), 3));
    // Five points left of the first cell is still inside the 18 point margin, where the black of
    // the notch must show.
    EXPECT_TRUE(isBlack(pixelAt(image, origin + QPointF(tl.left() - 5, tl.center().y()))));
}
