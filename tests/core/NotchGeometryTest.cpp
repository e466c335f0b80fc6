/*
 * Checks the sizes of the notch from the screen up to the finished panel. Plain screen
 * descriptions go through the measuring, coordinate and row arithmetic first, with no view model
 * involved. The fixture tests then put settings and shared controllers into a state and read the
 * resulting sizes, tints and shadow from the view model. Those controllers are singletons, so a
 * state set for one case lasts into the next unless it is overwritten or reset.
 */
#include "model/NotchViewModelFixture.h"
#include "core/Coordinates.h"
#include "core/NotchGeometry.h"

#include <gtest/gtest.h>

namespace {

using Kind = LiveActivity::Kind;

// A 1512 × 982 built-in display with a 185 × 32 camera housing.
ScreenDescription builtInScreen()
{
    ScreenDescription screen;
    screen.frame = QRectF(0, 0, 1512, 982);
    screen.visibleFrame = QRectF(0, 0, 1512, 950);
    screen.safeAreaTopInset = 32;
    // Origins are bottom-left, so the strips beside the housing start at y = 982 − 32 = 950. The
    // housing is the gap between them: 848.5 − 663.5 = 185.
    screen.auxiliaryTopLeftArea = QRectF(0, 950, 663.5, 32);
    screen.auxiliaryTopRightArea = QRectF(848.5, 950, 663.5, 32);
    screen.menuBarThickness = 24;
    return screen;
}

ScreenDescription plainScreen(qreal barThickness)
{
    ScreenDescription screen;
    screen.frame = QRectF(0, 0, 1440, 900);
    // The menu bar is taken off the height alone, because y = 0 is the bottom edge and the bar
    // sits at the top.
    screen.visibleFrame = QRectF(0, 0, 1440, 900 - barThickness);
    screen.menuBarThickness = barThickness;
    return screen;
}

} // namespace

TEST(NotchGeometry, MeasuresTheCameraHousingWhenTheScreenReportsOne)
{
    EXPECT_EQ(NotchGeometry::measure(builtInScreen()), (NotchGeometry {185, 32, true}));

    // An inset without both side areas is no housing.
    ScreenDescription oneSided = builtInScreen();
    // The inset of 32 stays set, yet the result falls back to 200 × 24: the height then follows
    // the menu bar's 24, not the inset.
    oneSided.auxiliaryTopRightArea.reset();
    EXPECT_EQ(NotchGeometry::measure(oneSided), (NotchGeometry {200, 24, false}));
}

TEST(NotchGeometry, DrawsItsOwnNotchOnScreensWithoutAHousing)
{
    // The drawn notch is 200 wide and as high as the menu bar, but at least 24: bars of 0 and 20
    // both give 24, one of 28 gives 28.
    EXPECT_EQ(NotchGeometry::measure(plainScreen(0)), (NotchGeometry {200, 24, false}));
    EXPECT_EQ(NotchGeometry::measure(plainScreen(20)), (NotchGeometry {200, 24, false}));
    EXPECT_EQ(NotchGeometry::measure(plainScreen(28)), (NotchGeometry {200, 28, false}));
}

TEST(NotchGeometry, AdjustmentsAddToTheMeasureAndStopAtTheMinimum)
{
    // Adjustments are added to 185 × 32: 185 + 20 = 205 and 32 − 4 = 28. Large negative ones stop
    // at 60 × 16 instead of reaching zero or below.
    const struct
    {
        qreal width, height;
        NotchGeometry expected;
    } cases[] = {
        {20, -4, {205, 28, true}},
        {-500, -100, {60, 16, true}},
        {0, 0, {185, 32, true}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NotchGeometry::measure(builtInScreen(), c.width, c.height), c.expected) << c.width << "," << c.height;
}

TEST(Coordinates, FlipBetweenBottomLeftAndTopLeftSpaces)
{
    const qreal primaryHeight = 900;
    // A point flips to 900 − y. A rectangle must also give up its height, since its origin moves
    // from the bottom edge to the top one: 900 − (876 + 24) = 0.
    EXPECT_EQ(Coordinates::toTopLeft(QPointF(10, 900), primaryHeight), QPointF(10, 0));
    // The notch band at the top of the primary screen.
    EXPECT_EQ(Coordinates::toTopLeft(QRectF(620, 876, 200, 24), primaryHeight), QRectF(620, 0, 200, 24));
    // A screen above the primary one has negative top-left y.
    EXPECT_EQ(Coordinates::toTopLeft(QRectF(0, 900, 1920, 1080), primaryHeight), QRectF(0, -1080, 1920, 1080));
    const QRectF rect(33, 44, 55, 66);
    // The flip is its own inverse: y = 44 becomes 900 − (44 + 66) = 790, and 900 − (790 + 66) is
    // 44 again.
    EXPECT_EQ(Coordinates::toBottomLeft(Coordinates::toTopLeft(rect, primaryHeight), primaryHeight), rect);
}

TEST(NookRow, FitsSectionsBetweenTheMinimumAndTheScreen)
{
    // The widths add up to 1012. The 67 added below is three gaps of 13 plus 28 of padding.
    const QList<qreal> fourDefaults {368, 322, 184, 138}; // music, calendar, shortcuts, mirror
    const struct
    {
        QList<qreal> widths;
        qreal screenWidth;
        double scale;
        qreal width;
    } cases[] = {
        // 1012 + 67 lies within 516…1360: no scaling.
        {fourDefaults, 1440, 1.0, 1079},
        // hi = 820: shrinks to 753 / 1012; rounded sections 274 + 240 + 137 + 103 + 67 = 821, clamped.
        {fourDefaults, 900, 753.0 / 1012.0, 820},
        // One mirror stretches to the minimum row of w + 316.
        {{138}, 1440, 488.0 / 138.0, 516},
        {{}, 1440, 1.0, 516},
        {{0, 0}, 1440, 1.0, 516},
    };
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(NookRow::scale(c.widths, 200, c.screenWidth), c.scale) << c.screenWidth;
        EXPECT_EQ(NookRow::width(c.widths, 200, c.screenWidth), c.width) << c.screenWidth;
    }
}

// Sizes of the panel on a 1440 × 900 screen with the drawn 200 × 24 notch.
class PanelSizes : public NotchViewModelFixture
{
protected:
    void enableOnly(const QList<NookSection> &sections)
    {
        // Walks the whole catalogue, not just the offered sections, so ai and meeting are switched
        // off too unless they are named. Stored cell counts are left as they were.
        for (NookSection section : NookSection::allCases())
            settings().setEnabled(sections.contains(section), section);
    }
};

TEST_F(PanelSizes, ClosedNotchWidensForItsOneAccessory)
{
    // Ties the fixture's geometry to a real measurement with a 24-point menu bar, so the widths
    // below can be read as 200 plus the accessory.
    EXPECT_EQ(NotchGeometry::measure(plainScreen(24), settings().notchWidthAdjustment(), settings().notchHeightAdjustment()), kGeometry);
    const struct
    {
        const char *accessory;
        // Kept as a function so that it runs after the loop's reset. Setting the state while the
        // table is built would pile up every accessory and then wipe them all.
        std::function<void()> arrange;
        qreal width;
    } cases[] = {
        {"nothing", [] {}, 200},
        {"unlock glyphs", [] { UnlockCoordinator::shared().setPhase(UnlockCoordinator::Phase::success); }, 284},
        {"timer pill",
            [this] {
                settings().setShowTimer(true);
                TimerController::shared().setTotal(300);
                TimerController::shared().setRunning(true);
            },
            320},
        {"sports score",
            [this] {
                settings().setShowSports(true);
                SportsController::shared().setGamesForTesting({liveGame()});
            },
            306},
        {"compact media",
            [] {
                MediaController::shared().setTrack(track("Song"));
                MediaController::shared().setPlaying(true);
            },
            280},
        {"battery pill",
            [] {
                BatteryMonitor::shared().setPresent(true);
                BatteryMonitor::shared().setPercentage(20);
            },
            296},
        {"stock ticker",
            [this] {
                settings().setShowStocks(true);
                StocksController::shared().setQuotesForTesting({{QStringLiteral("AAPL"), quote("AAPL")}});
            },
            432},
    };
    for (const auto &c : cases) {
        // The reset comes first so that the new view model starts from clean controllers, without
        // the previous case's accessory.
        resetSharedControllers();
        vm = std::make_unique<NotchViewModel>(kGeometry);
        c.arrange();
        EXPECT_EQ(vm->contentSize(NotchStatus::closed), QSizeF(c.width, 24)) << c.accessory;
        // The shape is 14 wider than its content when closed, and no higher.
        EXPECT_EQ(vm->shapeSize(), QSizeF(c.width + 14, 24)) << c.accessory;
    }
}

TEST_F(PanelSizes, AccessoriesYieldInPrecedenceOrder)
{
    TimerController &timer = TimerController::shared();
    MediaController &media = MediaController::shared();
    BatteryMonitor &battery = BatteryMonitor::shared();
    settings().setShowTimer(true);
    media.setTrack(track("Song"));
    media.setPlaying(true);
    timer.setTotal(60);
    timer.setRemaining(30); // paused with time left
    EXPECT_EQ(vm->contentSize(NotchStatus::closed).width(), 320); // timer before media
    // With no total the timer's pill gives way, and the width drops from 320 to the 280 of compact
    // media.
    timer.setTotal(0);
    EXPECT_EQ(vm->contentSize(NotchStatus::closed).width(), 280);

    // Playing media hides the low-battery pill; only with nothing playing does it show.
    battery.setPresent(true);
    battery.setPercentage(20);
    EXPECT_FALSE(vm->showsBatteryPill());
    media.setPlaying(false);
    EXPECT_TRUE(vm->showsBatteryPill());
    // Twenty per cent still counts as low, twenty-one no longer does.
    battery.setPercentage(21);
    EXPECT_FALSE(vm->showsBatteryPill());
    battery.setPluggedIn(true);
    battery.setPercentage(5);
    EXPECT_FALSE(vm->showsBatteryPill()); // low but on power
}

TEST_F(PanelSizes, PillTintsFollowTimerAndBattery)
{
    using Timer = NotchViewModel::TimerPillTint;
    using Battery = NotchViewModel::BatteryTint;
    TimerController &timer = TimerController::shared();
    BatteryMonitor &battery = BatteryMonitor::shared();
    const struct
    {
        double remaining;
        bool running;
        Timer tint;
    } timers[] = {{0, true, Timer::overdue}, {10, true, Timer::running}, {10, false, Timer::paused}};
    // No time left means overdue even while the timer runs; otherwise running or paused decides.
    for (const auto &c : timers) {
        timer.setRemaining(c.remaining);
        timer.setRunning(c.running);
        EXPECT_EQ(vm->timerPillTint(), c.tint) << c.remaining << c.running;
    }
    const struct
    {
        int percent;
        bool pluggedIn, charging;
        Battery tint;
    } batteries[] = {
        {10, true, true, Battery::charging},
        {20, false, false, Battery::low},
        {21, false, false, Battery::normal},
        {10, true, false, Battery::normal},
    };
    // Each row sets all three values, so nothing carries over from the row before.
    for (const auto &c : batteries) {
        battery.setPercentage(c.percent);
        battery.setPluggedIn(c.pluggedIn);
        battery.setCharging(c.charging);
        EXPECT_EQ(vm->batteryTint(), c.tint) << c.percent;
    }
}

TEST_F(PanelSizes, PeeksGrowByActivity)
{
    const struct
    {
        LiveActivity activity;
        QSizeF size;
    } cases[] = {
        {LiveActivity::volume(0.5f, false), {432, 28}},
        {LiveActivity::fileDrop(3), {360, 54}},
        {LiveActivity::battery(80, true), {350, 28}},
        {of(Kind::none), {200, 24}},
        {of(Kind::music), {432, 68}},
        {of(Kind::call), {512, 72}},
        {of(Kind::update), {392, 24 + 135}},
        {of(Kind::hello), {392, 200}},
        {of(Kind::tutorial), {392, 200}},
        {of(Kind::windowSnap), {504, 116}},
    };
    for (const auto &c : cases) {
        // The status is passed in below, so the peek's size can be read without the notch really
        // being in that state.
        vm->setActivity(c.activity);
        EXPECT_EQ(vm->contentSize(NotchStatus::peek), c.size) << toString(c.activity.kind).toStdString();
    }
}

TEST_F(PanelSizes, TourAndUpdatePeeksFollowTheirFlows)
{
    using Step = OnboardingFlow::Step;
    // While this activity is set, the peek's height follows the onboarding step; the width stays
    // at 392.
    vm->setActivity(of(Kind::hello));
    const struct
    {
        Step step;
        qreal height;
    } steps[] = {
        {Step::tutorial(2), 24 + 176},
        {Step::of(Step::Kind::widgets), 24 + 152 + 102}, // three rows of picker chips
        {Step::of(Step::Kind::permissions), 24 + 309},
        {Step::of(Step::Kind::done), 24 + 224},
    };
    for (const auto &s : steps) {
        OnboardingFlow::shared().setStep(s.step);
        EXPECT_EQ(vm->contentSize(NotchStatus::peek), QSizeF(392, s.height)) << s.step.stored();
    }

    using State = UpdateFlow::State;
    vm->setActivity(of(Kind::update));
    // Long enough to cost a second line: 275 against 257 for a short note, so 18 more.
    const QString longNote(57, QLatin1Char('x'));
    const struct
    {
        State state;
        qreal body;
    } states[] = {
        {State::of(State::Kind::upToDate), 135},
        {State::of(State::Kind::checking), 185},
        {State::failed("offline"), 185},
        {State::downloading(0.5), 193},
        {State::readyToInstall("2.0"), 193},
        {State::available("2.0", {}, {}), 201},
        {State::available("2.0", {"Faster"}, {}), 257},
        {State::available("2.0", {"a", "b", "c", "d"}, {}), 293},
        {State::available("2.0", {longNote}, {}), 275},
    };
    for (const auto &s : states) {
        UpdateFlow::shared().setState(s.state);
        EXPECT_EQ(vm->contentSize(NotchStatus::peek), QSizeF(392, 24 + s.body)) << s.body;
    }
}

TEST_F(PanelSizes, OpenedNookFitsItsSections)
{
    // Factory sections: music, calendar, mirror, to-dos: 1058 + 67.
    EXPECT_EQ(vm->visibleSections(),
        (QList<NookSection> {NookSection::music, NookSection::calendar, NookSection::mirror, NookSection::todo}));
    EXPECT_EQ(vm->contentSize(NotchStatus::opened), QSizeF(1125, 24 + 137));

    // Every offered section: scaled down to the screen, rounded per section.
    enableOnly(NookSection::offered());
    // Twelve sections need 11 × 13 + 28 = 171 besides their widths, leaving 1360 − 171 = 1189.
    // Rounding each section makes them 1188, hence 1359: a row may fall short of the bound but is
    // clamped when it exceeds it.
    EXPECT_EQ(vm->contentSize(NotchStatus::opened), QSizeF(1359, 161));
    // The widest cells change the scale, not the row.
    for (NookSection section : NookSection::offered())
        settings().setCells(99, section);
    EXPECT_EQ(vm->contentSize(NotchStatus::opened), QSizeF(1358, 161));

    // A narrow screen clamps the row to the screen less its margin.
    enableOnly({NookSection::music, NookSection::calendar, NookSection::shortcuts, NookSection::mirror});
    // Drops the 99 cells stored by the loop above, so that the four sections have their default
    // widths again.
    settings().setWidgetCells({});
    vm->setScreenWidth(900);
    EXPECT_EQ(vm->contentSize(NotchStatus::opened), QSizeF(820, 161));
    vm->setScreenWidth(1440);

    // One small section stretches to the row's minimum, and the panel to its own.
    enableOnly({NookSection::mirror});
    // The row alone would be 516, but an opened panel with a section in it is at least 560 wide.
    EXPECT_EQ(vm->contentSize(NotchStatus::opened), QSizeF(560, 161));
}

TEST_F(PanelSizes, OpenedHeightClampsTheNookHeightSetting)
{
    const struct
    {
        double setting;
        // The setting is held between 110 and 220, then the notch's 24 is added: 300 gives 244 and
        // 50 gives 134. NaN compares false with any bound and would slip through a plain clamp, so
        // it has a case of its own, which ends at the minimum.
        qreal height;
    } cases[] = {{137, 161}, {300, 244}, {50, 134}, {std::nan(""), 134}};
    for (const auto &c : cases) {
        settings().setNookHeight(c.setting);
        EXPECT_EQ(vm->contentSize(NotchStatus::opened).height(), c.height) << c.setting;
    }
}

TEST_F(PanelSizes, OpenedPanelByTabTakeoverAndAnswerPanel)
{
    vm->open(NotchTab::nook);
    vm->openTakeover(NotchViewModel::Takeover::music);
    EXPECT_EQ(vm->contentSize(NotchStatus::opened), QSizeF(560, 24 + 219));
    vm->openTakeover(NotchViewModel::Takeover::weather);
    EXPECT_EQ(vm->contentSize(NotchStatus::opened), QSizeF(560, 24 + 300));
    using Search = CircleSearchController::State;
    // The weather takeover is still open here, so the height of 412 shows that the answer panel
    // outranks it.
    CircleSearchController::shared().setState(Search::of(Search::Kind::thinking));
    EXPECT_EQ(vm->contentSize(NotchStatus::opened), QSizeF(560, 24 + 412));
    // Capturing shows no answer panel. Without this step its size would still hide the nook and
    // tray sizes checked below.
    CircleSearchController::shared().setState(Search::of(Search::Kind::capturing));
    vm->closeTakeover();

    enableOnly({});
    EXPECT_EQ(vm->contentSize(NotchStatus::opened), QSizeF(516, 24 + 74)); // empty nook
    vm->open(NotchTab::tray);
    EXPECT_EQ(vm->contentSize(NotchStatus::opened), QSizeF(560, 24 + 137));
    // An opened shape is 28 wider than its content, twice the 14 of a closed one.
    EXPECT_EQ(vm->shapeSize(), QSizeF(588, 161));
}

TEST_F(PanelSizes, ShapeCornersAndShadowFollowTheStatus)
{
    const struct
    {
        const char *state;
        std::function<void()> arrange;
        QSizeF shape;
        qreal radius;
        double opacity;
        qreal blur, offset;
    } cases[] = {
        {"closed", [] {}, {214, 24}, 11, 0, 0, 0},
        // 214 × 1.09 = 233.26, 24 × 1.09 = 26.16.
        {"closed, hovering", [this] { vm->setHovering(true); }, {233, 26}, 16.5, 0.38, 13, 6},
        {"peek, hovering",
            [this] {
                vm->setHovering(true);
                vm->showActivity(LiveActivity::volume(1, false), 10);
            },
            {446, 28}, 16, 0, 0, 0},
        {"opened, hovering",
            [this] {
                vm->setHovering(true);
                vm->open();
            },
            {1153, 161}, 22, 0.5, 18, 8},
    };
    // Hovering and the opened status live in the view model, so each case gets a new one. The
    // functions reach it through the fixture when called, and so act on the new object.
    for (const auto &c : cases) {
        resetSharedControllers();
        vm = std::make_unique<NotchViewModel>(kGeometry);
        c.arrange();
        EXPECT_EQ(vm->shapeSize(), c.shape) << c.state;
        // Hovering lifts the closed notch's radius from 11 to 16.5 and gives it a shadow, but
        // leaves a peek without one.
        EXPECT_EQ(vm->bottomCornerRadius(), c.radius) << c.state;
        EXPECT_EQ(vm->shadowOpacity(), c.opacity) << c.state;
        EXPECT_EQ(vm->shadowRadius(), c.blur) << c.state;
        EXPECT_EQ(vm->shadowOffset(), c.offset) << c.state;
    }
}
