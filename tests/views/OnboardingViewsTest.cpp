// The first-run tour's screens in the notch: a picture of every step, the permissions
// checklist's rows and sections, the hello reveal and Begin, the lesson footers, the widget
// chips and their count, and the closing screen's check and launch-at-login row.
#include "NotchViewsFixture.h"
#include "services/PermissionCenter.h"
#include "support/FakeLoginItem.h"
#include "support/FakePermissionPages.h"
#include "views/kit/StyledButton.h"
#include "views/onboarding/DoneStep.h"
#include "views/onboarding/HelloStep.h"
#include "views/onboarding/LaunchAtLoginRow.h"
#include "views/onboarding/NotchPermissionsList.h"
#include "views/onboarding/OnboardingContent.h"
#include "views/onboarding/OnboardingFooter.h"
#include "views/onboarding/OnboardingPeek.h"
#include "views/onboarding/OnboardingWidgetPicker.h"
#include "views/onboarding/PageDots.h"
#include "views/onboarding/PermissionsStep.h"
#include "views/onboarding/TutorialStep.h"
#include "views/onboarding/WidgetsStep.h"

namespace {

using Step = OnboardingFlow::Step;
using Kind = Step::Kind;
using P = Permission;

class TourScreens : public NotchViewsFixture
{
protected:
    TourScreens()
    {
        auto item = std::make_unique<FakeLoginItem>();
        loginItem = item.get();
        Platform::shared().install<LoginItem>(std::move(item));
        // Every settings page opens, so a button is offered wherever a page exists.
        Platform::shared().install<PermissionPages>(std::make_unique<FakePermissionPages>());
        remakeViewModel();
        PermissionCenter::resetSharedForTesting();
        center().setFixture(true);
        OnboardingContent::registerViews();
    }
    ~TourScreens() override
    {
        root.reset();
        PermissionCenter::resetSharedForTesting();
    }

    static PermissionCenter &center() { return PermissionCenter::shared(); }
    OnboardingFlow &flow() { return OnboardingFlow::shared(); }

    OnboardingPeek *peek() const { return root ? root->findChild<OnboardingPeek *>() : nullptr; }

    // One status of each kind; the rest not asked yet.
    static PermissionCenter::Statuses eachKind()
    {
        return {{P::Accessibility, PermissionStatus::granted()}, {P::Camera, PermissionStatus::denied()},
            {P::Location, PermissionStatus::unknown(QStringLiteral("GeoClue is not running"))}};
    }

    FakeLoginItem *loginItem = nullptr;
};

} // namespace

TEST_F(TourScreens, EveryStepIsPicturedInItsPeekAtItsSize)
{
    ScopedRenderMode render;
    center().setStatuses(eachKind());
    const struct
    {
        const char *name;
        Step step;
        bool standalone;
        qreal body;
        const char *screen;
    } cases[] = {
        {"onboarding-hello", Step::of(Kind::hello), false, 176, "HelloStep"},
        {"onboarding-lesson-1", Step::tutorial(0), false, 176, "TutorialStep"},
        {"onboarding-lesson-2", Step::tutorial(1), false, 176, "TutorialStep"},
        {"onboarding-lesson-3", Step::tutorial(2), false, 176, "TutorialStep"},
        {"onboarding-widgets", Step::of(Kind::widgets), false, 254, "WidgetsStep"},
        {"onboarding-permissions", Step::of(Kind::permissions), false, 309, "PermissionsStep"},
        {"onboarding-permissions-standalone", Step::of(Kind::permissions), true, 309, "PermissionsStep"},
        {"onboarding-done", Step::of(Kind::done), false, 224, "DoneStep"},
    };
    for (const auto &c : cases) {
        flow().begin(*vm, c.step, c.standalone, 3);
        ASSERT_TRUE(flow().isRunning()) << c.name;
        EXPECT_EQ(vm->contentSize(NotchStatus::peek), QSizeF(392, kGeometry.notchHeight + c.body)) << c.name;
        makeRoot(560, 380);
        ASSERT_TRUE(peek()) << c.name;
        EXPECT_STREQ(peek()->screen()->metaObject()->className(), c.screen) << c.name;
        const QImage image = picture(QString::fromLatin1(c.name));
        // The notch reaches down to the bottom of the screen's body and no further.
        const qreal bottom = kGeometry.notchHeight + c.body;
        EXPECT_GT(pixelAt(image, {280, bottom - 3}).alpha(), 200) << c.name;
        EXPECT_EQ(pixelAt(image, {280, bottom + 4}).alpha(), 0) << c.name;
        root.reset();
        vm->dismissPeekForTesting();
        flow().setRunning(false);
    }
}

TEST_F(TourScreens, TheChecklistShowsEachStatusWithItsControlAndCountsOnlyOfferedGrants)
{
    ScopedRenderMode render;
    PermissionCenter::Statuses statuses = eachKind();
    statuses[P::ScreenRecording] = PermissionStatus::granted();
    center().setStatuses(statuses);
    NotchPermissionsList list(
        {}, std::nullopt, QStringLiteral("Done"), [] {}, center());
    list.resize(392, 309);
    renderToPng(list, QStringLiteral("notch-permissions-checklist"), Qt::black);
    EXPECT_TRUE(list.sectionLabels().isEmpty()) << "one card, no labels";
    EXPECT_EQ(list.backButton(), nullptr);
    const QStringList rows = list.rowSummaries();
    ASSERT_EQ(rows.size(), offeredPermissions().size());
    EXPECT_EQ(rows[0], "Accessibility: Granted");
    EXPECT_TRUE(rows.contains("Camera: Settings"));
    EXPECT_TRUE(rows.contains("Location: Check")) << "the reason is not shown";
    EXPECT_TRUE(rows.contains("Calendars:  (Not available on this system: there is no settings page for Calendars.)"))
        << "nothing here could change it, so the row says so instead of offering a button";
    EXPECT_EQ(list.countText(), QStringLiteral("1 of %1 granted").arg(offeredPermissions().size()))
        << "screen recording is granted but not offered";
}

TEST_F(TourScreens, TheFirstRunChecklistPutsTheChosenFirstEvenWhenNothingElseIsLeft)
{
    ScopedRenderMode render;
    int backs = 0;
    NotchPermissionsList chosen(
        {P::Accessibility, P::ScreenRecording}, [&] { ++backs; }, QStringLiteral("Continue"), [] {}, center());
    showOffscreen(chosen);
    EXPECT_EQ(chosen.sectionLabels(), (QStringList {"FOR WHAT YOU CHOSE", "EVERYTHING ELSE, WHICH CAN WAIT"}));
    const QStringList rows = chosen.rowSummaries();
    ASSERT_EQ(rows.size(), 2 + offeredPermissions().size() - 1);
    EXPECT_EQ(
        rows[1], "Screen Capture:  (Not available on this system: there is no settings page for Screen Capture.)")
        << "listed, though not offered, and saying what it lacks";
    ASSERT_TRUE(chosen.backButton());
    click(*chosen.backButton());
    EXPECT_EQ(backs, 1);

    NotchPermissionsList everything(
        offeredPermissions(), std::nullopt, QStringLiteral("Continue"), [] {}, center());
    EXPECT_EQ(everything.sectionLabels().size(), 2) << "the second label stays over an empty card";
    EXPECT_EQ(everything.rowSummaries().size(), offeredPermissions().size());
    EXPECT_EQ(NotchPermissionsList::rest(offeredPermissions()), QList<Permission>());
}

TEST_F(TourScreens, ARefusalNoDesktopPageCanChangeOffersNoButtonAndSaysSoInItsRowUntilTheStatusChanges)
{
    center().setStatuses({{P::Calendars, PermissionStatus::denied()}});
    NotchPermissionsList list(
        {}, std::nullopt, QStringLiteral("Done"), [] {}, center());
    list.resize(392, 309);
    showOffscreen(list);
    EXPECT_EQ(center().watchCount(), 1) << "watching while shown";
    EXPECT_EQ(list.rowButton(P::Calendars), nullptr) << "a button here could change nothing";
    const auto calendarsRow = [&] {
        for (const QString &row : list.rowSummaries())
            if (row.startsWith("Calendars"))
                return row;
        return QString();
    };
    EXPECT_TRUE(calendarsRow().contains("Not available on this system")) << calendarsRow().toStdString();
    renderToPng(list, QStringLiteral("notch-permissions-no-settings-page"), Qt::black);
    center().setStatuses({{P::Calendars, PermissionStatus::granted()}});
    EXPECT_EQ(calendarsRow(), "Calendars: Granted");
    list.hide();
    EXPECT_EQ(center().watchCount(), 0);
}

TEST_F(TourScreens, HelloWaitsBeforeItsTextAndButtonRiseAndBeginShowsTheFirstLesson)
{
    flow().begin(*vm, Step::of(Kind::hello), false, 3);
    makeRoot(560, 260);
    ASSERT_TRUE(peek());
    auto *hello = qobject_cast<HelloStep *>(peek()->screen());
    ASSERT_TRUE(hello);
    clock().advance(HelloStep::kRevealDelayMs - 1);
    EXPECT_EQ(hello->textOpacity(), 0);
    EXPECT_TRUE(hello->beginButton()->testAttribute(Qt::WA_TransparentForMouseEvents)) << "not clickable yet";
    clock().advance(1);
    EXPECT_TRUE(hello->isRevealed());
    clock().advance(100);
    EXPECT_GT(hello->textOpacity(), 0);
    EXPECT_EQ(hello->buttonOpacity(), 0) << "the button follows 0.12 s later";
    clock().advance(1500);
    EXPECT_NEAR(hello->textOpacity(), 1, 1e-9);
    EXPECT_NEAR(hello->buttonOpacity(), 1, 1e-9);

    click(*hello->beginButton());
    EXPECT_EQ(flow().step(), Step::tutorial(0));
    EXPECT_TRUE(qobject_cast<TutorialStep *>(peek()->screen()));
    EXPECT_EQ(peek()->leaving(), hello) << "hello fades out while the lesson slides in";
    clock().advance(1000);
    EXPECT_EQ(peek()->leaving(), nullptr);
    EXPECT_EQ(peek()->screen()->geometry().top(), int(kGeometry.notchHeight)) << "below the cutout";
    EXPECT_EQ(peek()->screen()->width(), 392);
}

TEST_F(TourScreens, LessonFootersReadNextThenContinueAndSkipGoesToTheWidgets)
{
    flow().begin(*vm, Step::tutorial(0), false, 3);
    const QStringList titles {"Next", "Next", "Continue"};
    for (int page = 0; page < 3; ++page) {
        TutorialStep step(*vm, page);
        EXPECT_EQ(step.footer()->primaryButton()->label().text, titles[page]) << page;
        EXPECT_EQ(step.footer()->dots()->current(), page);
        EXPECT_EQ(step.footer()->dots()->count(), 3);
    }
    TutorialStep step(*vm, 1);
    showOffscreen(step);
    EXPECT_TRUE(step.footer()->backButton()->isVisible());
    click(*step.footer()->secondaryButton());
    EXPECT_EQ(flow().step(), Step::of(Kind::widgets));
}

TEST_F(TourScreens, WidgetChipsSwitchTheirSectionAndTheFooterCountsTheOfferedOnes)
{
    flow().begin(*vm, Step::of(Kind::widgets), false, 3);
    EXPECT_EQ(WidgetsStep::chosen(settings()), 4) << "music, calendar, mirror and to-dos from the factory";
    const struct
    {
        int chosen;
        const char *text;
    } texts[] = {{0, "Nothing chosen yet"}, {1, "1 widget in the notch"}, {2, "2 widgets in the notch"}};
    for (const auto &t : texts)
        EXPECT_EQ(WidgetsStep::statusText(t.chosen), t.text);

    WidgetsStep step(*vm, settings());
    step.resize(392, 254);
    showOffscreen(step);
    EXPECT_EQ(step.picker()->height(), 152);
    EXPECT_EQ(step.footer()->status()->text(), "4 widgets in the notch");
    StyledButton *mirror = step.picker()->chip(NookSection::mirror);
    ASSERT_TRUE(mirror);
    click(*mirror);
    EXPECT_FALSE(settings().showMirror());
    EXPECT_EQ(step.footer()->status()->text(), "3 widgets in the notch");
    clock().advance(50);
    EXPECT_LT(step.footer()->status()->progress(), 1) << "the number rolls in";
    click(*mirror);
    EXPECT_TRUE(settings().showMirror());
    settings().setShowAI(true);
    settings().setShowMeeting(true);
    EXPECT_EQ(step.footer()->status()->text(), "4 widgets in the notch") << "AI and meetings never count";
    EXPECT_EQ(step.picker()->chip(NookSection::ai), nullptr);
    EXPECT_EQ(haptics->alignmentTapsAtMs.size(), settings().hapticFeedback() ? 2 : 0);
}

TEST_F(TourScreens, TheClosingScreenLandsItsCheckAndTheRowFlipsLaunchAtLogin)
{
    settings().setHapticFeedback(false);
    settings().setHasSeenWelcome(false);
    flow().begin(*vm, Step::of(Kind::done), false, 3);
    DoneStep done(*vm);
    done.resize(392, 224);
    EXPECT_EQ(done.landing(), 0);
    showOffscreen(done);
    clock().advance(100);
    EXPECT_GT(done.landing(), 0.3);
    clock().advance(2000);
    EXPECT_NEAR(done.landing(), 1, 1e-9);

    LaunchAtLoginRow *row = done.launchAtLoginRow();
    EXPECT_EQ(row->accessibleDescription(), "off");
    click(*row);
    EXPECT_TRUE(settings().launchAtLogin());
    EXPECT_EQ(loginItem->requests, QList<bool> {true});
    EXPECT_EQ(row->accessibleDescription(), "on");
    clock().advance(1000);
    EXPECT_NEAR(row->onProgress(), 1, 1e-9);
    EXPECT_TRUE(haptics->alignmentTapsAtMs.isEmpty()) << "haptic feedback is off";
    // Whoever changes the setting, the row follows.
    settings().setLaunchAtLogin(false);
    EXPECT_EQ(row->accessibleDescription(), "off");

    click(*done.openButton());
    EXPECT_FALSE(flow().isRunning());
    EXPECT_TRUE(settings().hasSeenWelcome());
}
