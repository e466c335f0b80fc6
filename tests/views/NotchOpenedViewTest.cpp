// The opened panel: which of the takeovers or the standard layout fills it, the header's
// columns, chips, battery and settings button, and the Nook row's widths, heights and
// dividers.
#include "NotchViewsFixture.h"
#include "views/kit/ContentSlot.h"
#include "views/kit/StyledButton.h"
#include "views/kit/VerticalHairline.h"
#include "views/music/MusicContent.h"
#include "views/notch/NookBody.h"
#include "views/notch/OpenedView.h"
#include "views/sports/SportsContent.h"
#include "views/stocks/StocksContent.h"
#include "views/weather/WeatherContent.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace {

// The accessors dereference their casts unchecked: opened() needs an open notch with a root, and
// nook() also needs the standard layout on the Nook tab, since a takeover has no such body and the
// tray has another.
class NotchOpenedView : public NotchViewsFixture
{
protected:
    // With a battery present from the start, the header shows its indicator unless a test takes
    // the battery away.
    NotchOpenedView() { BatteryMonitor::shared().setPresent(true); }

    OpenedView &opened() { return *qobject_cast<OpenedView *>(root->slot().content()); }
    NookBody &nook() { return *qobject_cast<NookBody *>(opened().body()); }
    // Opening comes before building, so the root starts out with the opened panel instead of
    // changing over from the closed one.
    void openRoot(int width = 1280)
    {
        vm->open();
        makeRoot(width, 400);
    }
    void settle()
    {
        clock().advance(1000);
        settleWidgets();
    }
};

class NotchOpenedViewPicture : public NotchOpenedView
{
protected:
    ScopedRenderMode m_render;
};

// The object name is what the tests later read to tell which factory filled a place. The widget
// has no parent yet; the view that asked for it puts it in place.
QWidget *block(const QString &name)
{
    auto *widget = new QWidget;
    widget->setObjectName(name);
    return widget;
}

// A section whose header needs a width of its own, which may change while it shows.
class Needy : public QWidget
{
public:
    explicit Needy(int need)
        : m_need(need)
    {
    }
    // Only the width is a demand. A height of 0 leaves the row's height out of it.
    QSize minimumSizeHint() const override { return {m_need, 0}; }
    void setNeed(int need)
    {
        m_need = need;
        // Qt learns of a changed hint only through this call. Without it the row would keep the
        // widths fitted to the old need.
        updateGeometry();
    }

private:
    int m_need;
};

} // namespace

TEST_F(NotchOpenedView, TakeoversFillTheNookTabAndTheTrayTabAlwaysShowsTheStandardLayout)
{
    // Only a takeover and the tray are registered. The standard Nook body needs no factory, as the
    // first checks show.
    NotchContent::setTakeover(NotchViewModel::Takeover::music, [](NotchViewModel &) { return block("music"); });
    NotchContent::setTrayBody([](NotchViewModel &) { return block("tray"); });
    openRoot();
    EXPECT_EQ(opened().mode(), OpenedView::Mode::standard);
    EXPECT_TRUE(opened().header());
    EXPECT_TRUE(qobject_cast<NookBody *>(opened().body()));

    vm->openTakeover(NotchViewModel::Takeover::music);
    settle();
    EXPECT_EQ(opened().mode(), OpenedView::Mode::music);
    EXPECT_EQ(opened().header(), nullptr) << "no header over a dashboard";
    ASSERT_TRUE(opened().takeover());
    EXPECT_EQ(opened().takeover()->objectName(), QStringLiteral("music"));

    // Changing tabs hides the dashboard but does not end the takeover, so going back to the Nook
    // tab is enough to bring it up again.
    vm->setTab(NotchTab::tray);
    settle();
    EXPECT_EQ(opened().mode(), OpenedView::Mode::standard);
    EXPECT_TRUE(opened().header());
    ASSERT_TRUE(opened().body());
    EXPECT_EQ(opened().body()->objectName(), QStringLiteral("tray"));

    vm->setTab(NotchTab::nook);
    settle();
    EXPECT_EQ(opened().mode(), OpenedView::Mode::music) << "the dashboard returns with the Desk tab";
}

TEST_F(NotchOpenedView, EveryDashboardKeepsTheButtonsOfItsTopStripWholeOnAnyNotch)
{
    MusicContent::registerViews(launcher);
    SportsContent::registerViews();
    StocksContent::registerViews();
    WeatherContent::registerViews();
    using Takeover = NotchViewModel::Takeover;
    // The drawn notch, one lower than the buttons, and the lowest the user can make it.
    for (const qreal notchHeight : {37.0, 24.0, NotchGeometry::kMinimumHeightPt}) {
        // Set while the notch is closed and without a root, so each height is used from the first
        // layout on.
        vm->setGeometry(NotchGeometry {kGeometry.notchWidth, notchHeight, false});
        openRoot();
        for (const Takeover takeover : {Takeover::music, Takeover::sports, Takeover::stocks, Takeover::weather}) {
            SCOPED_TRACE(testing::Message() << NotchViewModel::sectionOf(takeover).rawValue().toStdString()
                                            << " under a " << notchHeight << " pt notch");
            vm->openTakeover(takeover);
            settle();
            QWidget *dashboard = opened().takeover();
            ASSERT_TRUE(dashboard);
            int inStrip = 0;
            for (const StyledButton *button : dashboard->findChildren<StyledButton *>()) {
                const QRect at = button->geometry();
                // geometry() is relative to the parent, so only direct children can be compared
                // with the dashboard's top. Of these, hidden ones and those starting at or below
                // the notch height are left out: under a 24 pt notch a button at 30 is passed
                // over, one at −2 fails.
                if (!button->isVisibleTo(dashboard) || button->parentWidget() != dashboard || at.top() >= notchHeight)
                    continue;
                ++inStrip;
                EXPECT_GE(at.top(), 0) << button->accessibleName().toStdString() << " is cut at the panel's top";
            }
            // Without this a dashboard with no button in the strip would pass, as the loop would
            // have checked nothing.
            EXPECT_GT(inStrip, 0) << "the way back is in the top strip";
            vm->closeTakeover();
            settle();
        }
        // The root is dropped before the notch closes, leaving the next height to start from a
        // closed notch and a new root.
        root.reset();
        vm->close(0);
        settle();
    }
}

TEST_F(NotchOpenedView, ATakeoverOfAnAreaNotYetThereLeavesThePanelEmpty)
{
    openRoot();
    vm->openTakeover(NotchViewModel::Takeover::weather);
    settle();
    // The mode follows the view model even with no factory for it. The panel does not fall back to
    // the standard layout, so the header is gone too.
    EXPECT_EQ(opened().mode(), OpenedView::Mode::weather);
    EXPECT_EQ(opened().takeover(), nullptr);
    EXPECT_EQ(opened().header(), nullptr);
}

TEST_F(NotchOpenedView, HeaderBodyAndColumnsFollowTheNotch)
{
    openRoot();
    settle();
    NotchHeader &header = *opened().header();
    const qreal width = vm->contentSize(NotchStatus::opened).width();
    EXPECT_EQ(header.geometry(), QRect(0, 0, int(width), 24));
    EXPECT_EQ(header.sideWidth(), (width - 200) / 2);
    // The body: below the header, inset 14 left and right, 10 top and bottom.
    EXPECT_EQ(opened().body()->geometry(), QRect(14, 34, int(width) - 28, 137 - 20));

    // By the formula above a width of 150 would give (150 − 200) / 2 = −25. The result is held at
    // 0 so that no column gets a negative width.
    header.resize(150, 24); // narrower than the notch
    EXPECT_EQ(header.sideWidth(), 0);
    EXPECT_EQ(header.leftColumn()->width(), 0);
    EXPECT_EQ(header.rightColumn()->width(), 0);
}

TEST_F(NotchOpenedView, ChipsShowWhenAlwaysShownOrWhileThePointerIsOverTheNotch)
{
    settings().setAlwaysShowTabs(false);
    openRoot();
    NotchHeader &header = *opened().header();
    EXPECT_TRUE(header.chips().isEmpty());
    EXPECT_TRUE(header.settingsButton()) << "the right column is unaffected";
    vm->setHovering(true);
    // No clock runs between the hover and this check, so the chips have to come and go at once.
    // The assertion also guards the indexing below.
    ASSERT_EQ(header.chips().size(), 2);
    EXPECT_EQ(header.chips()[0]->tab(), NotchTab::nook);
    EXPECT_TRUE(header.chips()[0]->isSelected());
    EXPECT_FALSE(header.chips()[0]->isHovering()) << "shown anew, not hovered";
    EXPECT_EQ(header.chips()[0]->geometry().left(), 8);
    vm->setHovering(false);
    EXPECT_TRUE(header.chips().isEmpty());
}

TEST_F(NotchOpenedView, ChipsSwitchTabsAndTapEvenWhenAlreadySelected)
{
    openRoot();
    NotchHeader &header = *opened().header();
    TabChip *desk = header.chips()[0];
    TabChip *tray = header.chips()[1];
    // Later counts are relative to this one, so taps made while opening do not matter.
    const int taps = int(haptics->alignmentTapsAtMs.size());
    click(*desk);
    EXPECT_EQ(vm->tab(), NotchTab::nook);
    EXPECT_EQ(int(haptics->alignmentTapsAtMs.size()), taps + 1);
    click(*tray);
    EXPECT_EQ(vm->tab(), NotchTab::tray);
    settle();
    EXPECT_TRUE(tray->isSelected());
    EXPECT_FALSE(desk->isSelected());
    EXPECT_EQ(tray->labelColor(), QColor(Qt::white));
    EXPECT_EQ(tray->capsuleColor(), QColor::fromRgbF(1, 1, 1, 0.11));
    EXPECT_EQ(desk->capsuleColor().alpha(), 0);

    click(*tray);
    // Three clicks so far, on the desk, the tray and the tray again, make three taps whether or
    // not the tab changed.
    EXPECT_EQ(int(haptics->alignmentTapsAtMs.size()), taps + 3) << "the selected chip taps too";
    settings().setHapticFeedback(false);
    click(*tray);
    EXPECT_EQ(int(haptics->alignmentTapsAtMs.size()), taps + 3);
}

TEST_F(NotchOpenedView, BatteryIndicatorNeedsABatteryAndTheOption)
{
    // Undoes what the fixture's constructor set, before the root is built.
    BatteryMonitor::shared().setPresent(false);
    openRoot();
    NotchHeader &header = *opened().header();
    EXPECT_EQ(header.batteryIndicator(), nullptr);
    BatteryMonitor::shared().setPresent(true);
    clock().runDue();
    ASSERT_TRUE(header.batteryIndicator());
    // The two widths are compared with each other, so the check does not depend on the font's
    // measurements.
    const int withPercent = header.batteryIndicator()->sizeHint().width();
    settings().setShowBatteryPercentage(false);
    clock().runDue();
    EXPECT_LT(header.batteryIndicator()->sizeHint().width(), withPercent) << "only the symbol";
    settings().setShowBatteryIndicator(false);
    clock().runDue();
    EXPECT_EQ(header.batteryIndicator(), nullptr);
}

TEST_F(NotchOpenedView, SettingsButtonOpensTheSettingsWindowWhenThereIsOne)
{
    openRoot();
    StyledButton *button = opened().header()->settingsButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Quillbeam settings"));
    EXPECT_EQ(button->size(), QSize(24, 24));
    click(*button); // nothing registered yet: nothing happens
    int shown = 0;
    // Registered after the button was made, so the button has to look the action up when clicked
    // rather than when built.
    NotchContent::setShowSettings([&] { ++shown; });
    click(*button);
    EXPECT_EQ(shown, 1);
}

// Nook body ------------------------------------------------------------------------------

TEST(NookBodyArithmetic, RowHeightIsTheNookHeightHeldInRangeLessTheInsets)
{
    // The height is first held between 110 and 220, then loses 10 at the top and 10 at the bottom:
    // 100 becomes 110 and gives 90, 137 gives 117, and 300 becomes 220 and gives 200.
    EXPECT_EQ(NookBody::rowHeight(100), 90);
    EXPECT_EQ(NookBody::rowHeight(110), 90);
    EXPECT_EQ(NookBody::rowHeight(137), 117);
    EXPECT_EQ(NookBody::rowHeight(300), 200);
    // Every comparison with NaN is false, so a plain clamp would hand it through. It has to end at
    // the lowest height instead.
    EXPECT_EQ(NookBody::rowHeight(std::numeric_limits<double>::quiet_NaN()), 90);
}

TEST(NookBodyArithmetic, SectionWidthsRoundHalvesAwayFromZero)
{
    // A cell is 46 points wide and the second argument scales it: 4 × 46 = 184.
    EXPECT_EQ(NookBody::sectionWidth(4, 1), 184);
    EXPECT_EQ(NookBody::sectionWidth(1, 0.5 / 46 + 1), 47); // 46.5
    // 8 × 46 = 368, times 753 / 1012 is about 273.8, which rounds to 274.
    EXPECT_EQ(NookBody::sectionWidth(8, 753.0 / 1012), 274);
}

TEST(NookBodyArithmetic, ASectionShortOfItsNeedTakesItFromTheOthersByWhatTheyHaveSpare)
{
    // A shortfall is shared in proportion to each giver's width less its need. With a shortfall of
    // 20 and spares of 100 and 30 the shares are about 15.4 and 4.6, leaving 85 and 95. Rounding
    // the running edge and not each width keeps the sum: 47.67, 95.33 and 143 become 48, 95 and
    // 143, so the widths are 48, 47 and 48.
    const struct
    {
        const char *name;
        // One entry per section in row order. A need of 0 asks for nothing. If the spare does not
        // cover the shortfall, as with 10 for 20 in the last case, the widths stay as they were.
        QList<qreal> widths, needs, fitted;
    } cases[] = {
        {"no needs", {100, 50, 80}, {0, 0, 0}, {100, 50, 80}},
        {"every need met", {100, 72, 80}, {0, 72, 60}, {100, 72, 80}},
        {"one short, two giving alike", {100, 52, 100}, {0, 72, 0}, {90, 72, 90}},
        {"givers by their spare, not their width", {100, 52, 100}, {0, 72, 70}, {85, 72, 95}},
        {"a fractional need is met whole", {100, 52, 100}, {0, 71.2, 0}, {90, 72, 90}},
        {"shares rounded along the row, the total kept", {50, 50, 50, 20}, {0, 0, 0, 27}, {48, 47, 48, 27}},
        {"no room for every need", {40, 52, 40}, {40, 72, 30}, {40, 52, 40}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<qreal> fitted = NookBody::fitted(c.widths, c.needs);
        EXPECT_EQ(fitted, c.fitted);
        EXPECT_EQ(
            std::accumulate(fitted.begin(), fitted.end(), 0.0), std::accumulate(c.widths.begin(), c.widths.end(), 0.0));
    }
}

TEST_F(NotchOpenedView, RowLaysTheSectionsSideBySideWithThirteenPointGaps)
{
    // Counts how often each section's factory runs, so that a rebuilt widget is noticed even if it
    // looks the same.
    std::map<QString, int> made;
    for (NookSection section : NookSection::allCases())
        NotchContent::setSection(section, [&](NotchViewModel &, NookSection s) {
            ++made[s.rawValue()];
            return block(s.rawValue());
        });
    openRoot();
    settle();
    const auto frames = nook().sectionFrames();
    ASSERT_EQ(frames.size(), 4); // music, calendar, mirror, to-do
    // Multiples of the 46-point cell: 8, 7, 3 and 5.
    const QList<qreal> widths {368, 322, 138, 230};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(frames[i].second.width(), widths[i]);
        EXPECT_EQ(frames[i].second.height(), 117);
        if (i > 0) {
            // The frames are QRectF, whose right() is left plus width, so the difference is the
            // gap itself with no correction by one.
            EXPECT_EQ(frames[i].second.left() - frames[i - 1].second.right(), 13);
        }
        EXPECT_EQ(nook().widget(frames[i].first)->geometry(), frames[i].second.toRect());
    }
    EXPECT_EQ(nook().dividers().size(), 3);
    // The hairline starts 6 points into the 13-point gap, near its middle.
    EXPECT_EQ(nook().dividers()[0]->geometry().left(), int(frames[0].second.right() + 6));

    // Dividers off: the gaps stay, the hairlines go.
    settings().setShowDividers(false);
    clock().runDue();
    EXPECT_EQ(nook().sectionFrames(), frames);
    EXPECT_FALSE(nook().dividers()[0]->isVisible());

    // Reordering keeps each widget.
    QWidget *calendar = nook().widget(NookSection::calendar);
    // Only two sections are named. The calendar must come first with the same widget, moved and
    // not made again.
    settings().setWidgetOrder({QStringLiteral("calendar"), QStringLiteral("music")});
    clock().runDue();
    EXPECT_EQ(nook().sectionFrames().first().first, NookSection::calendar);
    EXPECT_EQ(nook().widget(NookSection::calendar), calendar);
    EXPECT_EQ(made["calendar"], 1);
}

TEST_F(NotchOpenedView, ASectionGetsTheWidthItsHeaderNeedsFromTheOthersAndTheRowKeepsItsWidth)
{
    Needy *mirror = nullptr;
    for (NookSection section : NookSection::allCases())
        NotchContent::setSection(section, [&](NotchViewModel &, NookSection s) -> QWidget * {
            if (s != NookSection::mirror)
                return block(s.rawValue());
            // The mirror's cells give 138, so a need of 200 leaves it 62 short, which the other
            // three have to supply.
            mirror = new Needy(200);
            return mirror;
        });
    openRoot();
    settle();
    ASSERT_NE(mirror, nullptr);
    // Music, calendar, mirror and to-do take 368, 322, 138 and 230 by their cells.
    const auto row = [&] {
        // The mirror is third in the row. The second value runs from the first section's left edge
        // to the last one's right edge, gaps included: 1058 + 39 = 1097.
        const auto frames = nook().sectionFrames();
        return std::make_pair(frames[2].second.width(), frames.last().second.right() - frames.first().second.left());
    };
    ASSERT_EQ(nook().sectionFrames().size(), 4);
    EXPECT_EQ(row(), std::make_pair(qreal(200), qreal(1058 + 3 * 13)));
    EXPECT_EQ(mirror->width(), 200);

    // A longer header asks again; a need the cells meet gives the cells' width back.
    for (const auto &[need, width] : {std::pair {250, 250}, std::pair {100, 138}}) {
        // A need of 250 exceeds the 138 of the cells and is met. With 100 the width returns to
        // 138, not to 100 and not to the 250 before it, because fitting starts from the cells each
        // time.
        mirror->setNeed(need);
        settle();
        EXPECT_EQ(row(), std::make_pair(qreal(width), qreal(1058 + 3 * 13))) << need;
    }
}

TEST_F(NotchOpenedView, OneSectionHasNoDivider)
{
    // Music alone stays enabled, and dividers belong to the gaps between sections, of which one
    // section has none.
    for (NookSection section : {NookSection::calendar, NookSection::mirror, NookSection::todo})
        settings().setEnabled(false, section);
    openRoot();
    settle();
    EXPECT_TRUE(nook().dividers().isEmpty());
    ASSERT_EQ(nook().sectionFrames().size(), 1);
}

TEST_F(NotchOpenedViewPicture, EmptyNookOffersToChooseWidgets)
{
    // Switched off before opening, so the empty state is what the panel is first built with.
    for (NookSection section : NookSection::allCases())
        settings().setEnabled(false, section);
    openRoot(900);
    const QImage image = picture(QStringLiteral("notch-opened-empty"));
    EXPECT_EQ(vm->shapeSize(), QSizeF(200 + 316 + 28, 24 + 74));
    ASSERT_TRUE(nook().isEmptyState());
    ASSERT_TRUE(nook().chooseButton());
    EXPECT_EQ(nook().chooseButton()->label().text, QStringLiteral("Choose Widgets"));
    // One centred line: symbol, "No widgets", the button.
    const QPoint buttonCentre = nook().chooseButton()->mapTo(root.get(), nook().chooseButton()->rect().center());
    const QRect body = QRect(nook().mapTo(root.get(), QPoint()), nook().size());
    EXPECT_NEAR(buttonCentre.y(), body.center().y(), 1);
    const auto [inkLeft, inkRight] = [&] {
        // Both stay at −1 if nothing on the row is lit. Their midpoint would then be −1, far from
        // the body's centre, and the check below would fail.
        qreal first = -1, last = -1;
        for (qreal x = body.left(); x < body.right(); x += 0.5) {
            if (pixelAt(image, {x, qreal(body.center().y())}).value() > 60) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        return std::make_pair(first, last);
    }();
    // The ink's midpoint is compared, as the symbol, the text and the button differ in width.
    // Their outer edges need not match the layout exactly, hence the tolerance of 6.
    EXPECT_NEAR((inkLeft + inkRight) / 2, body.center().x(), 6) << "centred in the body";
    int shown = 0;
    // The same action as behind the header's settings button, again registered after the button
    // was built.
    NotchContent::setShowSettings([&] { ++shown; });
    click(*nook().chooseButton());
    EXPECT_EQ(shown, 1);
}
