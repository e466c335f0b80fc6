// The first-run tour's moves on virtual time: forward to the end and its delayed steps, back,
// the stand-alone checklist, skipping, and the permissions the chosen widgets need.
#include "NotchViewModelFixture.h"
#include "core/ReleaseNotes.h"
#include "services/Permission.h"

#include <QPointer>

namespace {

using Step = OnboardingFlow::Step;
using Kind = Step::Kind;

// Works on the one shared flow, so every test sets its own starting step first; the flow's effects
// are read back from the fixture's panel, settings and haptic recorder.
class TourFlow : public NotchViewModelFixture
{
protected:
    // Haptics are on for every test, so a tap count of zero means the move itself was silent and
    // not that the setting suppressed it.
    TourFlow() { settings().setHapticFeedback(true); }

    OnboardingFlow &flow() { return OnboardingFlow::shared(); }
};

} // namespace

TEST_F(TourFlow, AdvancingWalksEveryStepThenFinishesAndOpensTheNook)
{
    // With three lessons the stored codes run 0 for hello, 1 to 3 for tutorial(0) to tutorial(2),
    // 4 for widgets, 5 for permissions and 6 for done.
    flow().begin(*vm, Step::of(Kind::hello), false, 3);
    ASSERT_TRUE(flow().isRunning());
    QList<NotchAnimation> announced;
    QObject::connect(vm.get(), &NotchViewModel::willChange, [&] { announced << vm->animation(); });

    // Six advances lead from hello to done. The stored code must follow at each step and agree
    // with the flow's own step.
    for (int code = 1; code <= 6; ++code) {
        flow().advance(*vm);
        EXPECT_EQ(settings().onboardingStep(), code);
        EXPECT_EQ(flow().step().stored(), code);
    }
    EXPECT_EQ(flow().step(), Step::of(Kind::done));
    EXPECT_EQ(haptics->alignmentTapsAtMs.size(), 6);
    EXPECT_EQ(announced.count(NotchAnimation::springy(0.3, 0.86)), 6) << "each step is announced with the spring";
    EXPECT_FALSE(settings().hasSeenWelcome());

    // These taps are recorded apart from the alignment taps, so the count is taken here and only
    // the growth caused by finishing is compared.
    const qsizetype levelTaps = haptics->tapsAtMs.size();
    flow().advance(*vm);
    EXPECT_FALSE(flow().isRunning());
    EXPECT_TRUE(settings().hasSeenWelcome());
    EXPECT_EQ(settings().lastSeenVersion(), ReleaseNotes::currentVersion());
    EXPECT_EQ(haptics->tapsAtMs.size(), levelTaps + 1);
    EXPECT_EQ(haptics->alignmentTapsAtMs.size(), 6) << "finishing plays no alignment tap";

    // Finishing has two delayed stages: at 500 ms the step and its stored code return to hello,
    // and at 700 ms the nook opens. Checking one millisecond before each pins the exact delay;
    // until the first stage the step stays on done although the tour no longer runs.
    clock().advance(499);
    EXPECT_EQ(vm->status(), NotchStatus::closed);
    EXPECT_EQ(flow().step(), Step::of(Kind::done));
    clock().advance(1);
    EXPECT_EQ(flow().step(), Step::of(Kind::hello));
    EXPECT_EQ(settings().onboardingStep(), 0);
    clock().advance(199);
    EXPECT_EQ(vm->status(), NotchStatus::closed);
    clock().advance(1);
    EXPECT_EQ(vm->status(), NotchStatus::opened);
    EXPECT_EQ(vm->tab(), NotchTab::nook);
}

TEST_F(TourFlow, GoingBackRetracesEachStepAndStopsAtHello)
{
    // The rows form a chain: each row starts where the previous one ended, so their order matters.
    // The last row stays on hello.
    const struct
    {
        Step from;
        Step to;
    } cases[] = {
        {Step::of(Kind::done), Step::of(Kind::permissions)},
        {Step::of(Kind::permissions), Step::of(Kind::widgets)},
        {Step::of(Kind::widgets), Step::tutorial(2)},
        {Step::tutorial(2), Step::tutorial(1)},
        {Step::tutorial(1), Step::tutorial(0)},
        {Step::tutorial(0), Step::of(Kind::hello)},
        {Step::of(Kind::hello), Step::of(Kind::hello)},
    };
    flow().begin(*vm, Step::of(Kind::done), false, 3);
    for (const auto &c : cases) {
        ASSERT_EQ(flow().step(), c.from);
        // Read before moving, because it describes the step being left.
        EXPECT_EQ(flow().canGoBack(), !(c.from == Step::of(Kind::hello))) << c.from.stored();
        flow().goBack(*vm);
        EXPECT_EQ(flow().step(), c.to) << c.from.stored();
        EXPECT_EQ(settings().onboardingStep(), c.to.stored());
    }
    EXPECT_EQ(haptics->alignmentTapsAtMs.size(), 6) << "the last Back, on hello, plays nothing";
    EXPECT_FALSE(settings().hasSeenWelcome());
    EXPECT_TRUE(flow().isRunning());
}

TEST_F(TourFlow, TheStandAloneChecklistHasNoBackAndDoneClosesWithoutTheNook)
{
    // The same step in the full tour can go back to widgets; the stand-alone flag is what removes
    // Back here.
    flow().begin(*vm, Step::of(Kind::permissions), true, 3);
    ASSERT_TRUE(flow().isRunning());
    EXPECT_FALSE(flow().canGoBack());
    flow().goBack(*vm);
    EXPECT_EQ(flow().step(), Step::of(Kind::permissions));
    EXPECT_TRUE(haptics->alignmentTapsAtMs.isEmpty());

    flow().advance(*vm);
    EXPECT_FALSE(flow().isRunning());
    EXPECT_FALSE(flow().isStandaloneChecklist());
    EXPECT_TRUE(settings().hasSeenWelcome());
    // Well past the 700 ms after which the full tour opens the nook, so a closed panel shows that
    // no opening was pending.
    clock().advance(2000);
    EXPECT_EQ(vm->status(), NotchStatus::closed);
    EXPECT_EQ(flow().step(), Step::of(Kind::hello));
}

TEST_F(TourFlow, SkippingTheLessonsLandsOnTheWidgetPicker)
{
    flow().begin(*vm, Step::tutorial(0), false, 3);
    flow().skipTutorial(*vm);
    EXPECT_EQ(flow().step(), Step::of(Kind::widgets));
    EXPECT_EQ(settings().onboardingStep(), 4);
    // One tap shows a single jump over the lessons, not an advance through each.
    EXPECT_EQ(haptics->alignmentTapsAtMs.size(), 1);
}

TEST_F(TourFlow, APanelGoneBeforeTheNookOpensIsSkipped)
{
    flow().begin(*vm, Step::of(Kind::done), false, 3);
    flow().advance(*vm);
    // The panel is destroyed while both delayed stages are pending. The return to hello must still
    // happen at 500 ms, and the opening at 700 ms must cope with the missing panel.
    vm.reset();
    clock().advance(1000);
    EXPECT_EQ(flow().step(), Step::of(Kind::hello));
    EXPECT_EQ(settings().onboardingStep(), 0);
}

TEST_F(TourFlow, RenderingSetsTheStepAloneAndStoresIt)
{
    // No begin() comes first: the step and its stored code change without a running tour, a tap or
    // an opened panel.
    flow().setStepForRendering(Step::of(Kind::widgets));
    EXPECT_EQ(settings().onboardingStep(), 4);
    EXPECT_FALSE(flow().isRunning());
    EXPECT_EQ(vm->status(), NotchStatus::closed);
    EXPECT_TRUE(haptics->alignmentTapsAtMs.isEmpty());
}

TEST_F(TourFlow, RecommendedPermissionsFollowTheChosenWidgetsInFirstAppearanceOrder)
{
    using P = Permission;
    // The expected lists are compared in order. In the third row bluetooth is chosen first, yet
    // its permission comes last. Accessibility leads every row, even where the widgets add
    // nothing.
    const struct
    {
        const char *name;
        QList<NookSection> enabled;
        bool hideHUD;
        QList<Permission> expected;
    } cases[] = {
        {"music, mirror and the HUD", {NookSection::music, NookSection::mirror}, true,
            {P::Accessibility, P::AutomationMusic, P::Camera, P::LoginItem}},
        {"to-dos and notes only", {NookSection::todo, NookSection::notes}, false, {P::Accessibility}},
        {"in catalogue order, whatever the order chosen",
            {NookSection::bluetooth, NookSection::weather, NookSection::timer, NookSection::shortcuts,
                NookSection::calendar},
            false,
            {P::Accessibility, P::Calendars, P::AutomationShortcuts, P::Notifications, P::Location, P::Bluetooth}},
        {"the AI and meetings switches add nothing", {NookSection::ai, NookSection::meeting}, false,
            {P::Accessibility}},
    };
    for (const auto &c : cases) {
        // Each section is switched explicitly on or off, so no row inherits widgets from the one
        // before.
        for (NookSection section : NookSection::allCases())
            settings().setEnabled(c.enabled.contains(section), section);
        settings().setHideSystemHUD(c.hideHUD);
        EXPECT_EQ(OnboardingFlow::recommendedPermissions(), c.expected) << c.name;
    }
}
