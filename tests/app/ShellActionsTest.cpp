/*
 * Drives the shell's actions as the hot key, the tray menu, the settings pages and the welcome
 * window reach them, and checks what they leave behind. A test first puts settings in place, then
 * makeDelegate() builds the shell over recorded windows and launch() starts it; after that it
 * calls the delegate or triggers a menu entry. Results are read from the counters in `windows`,
 * the stored settings and shared objects such as OnboardingFlow. Changes to display options are
 * applied on a later turn, so those tests call clock().runDue() before they look.
 */
#include "AppFixture.h"

#include "core/Defaults.h"
#include "core/Log.h"
#include "support/OtherPlatformWords.h"
#include "views/kit/ShownTexts.h"
#include "views/kit/StyledButton.h"
#include "views/settings/SettingsActions.h"
#include "window/StatusItem.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

using ShellActions = AppFixture;

TEST_F(ShellActions, TheSnapHotKeyStartsOnThePanelOfTheScreenUnderThePointer)
{
    makeDelegate();
    launch();
    // x = 2000 lies on the second of the fixture's screens, and `snaps` records the index of the
    // panel that each snap started on, so 1 is expected.
    delegate->snapFromHotkey(QPointF(2000, 300));
    EXPECT_EQ(windows->snaps, QList<int> {1});
    // A pointer on no panel's screen: the first panel.
    delegate->snapFromHotkey(QPointF(5000, 300));
    EXPECT_EQ(windows->snaps, (QList<int> {1, 0}));
    // A panel whose screen is gone is passed over.
    windows->gone = {1};
    // The same point that gave panel 1 above now gives panel 0: a panel without a screen is
    // treated as if the pointer were on none.
    delegate->snapFromHotkey(QPointF(2000, 300));
    EXPECT_EQ(windows->snaps, (QList<int> {1, 0, 0}));
}

TEST_F(ShellActions, TheSnapHotKeyDoesNothingWhileSnappingIsOffOrWithoutPanels)
{
    // Two separate reasons to do nothing are tried in turn: first no panels at all with the option
    // untouched, then a panel under the pointer with the option off.
    makeDelegate({});
    launch();
    delegate->snapFromHotkey(QPointF(10, 10));
    settings().setWindowSnapping(false);
    windows->screens = {{QRectF(0, 0, 1440, 900), false}};
    // A changed screen list reaches the panels only through a rebuild. Without it there would
    // still be no panel, and the second half would pass without testing the option.
    delegate->rebuildWindows();
    delegate->snapFromHotkey(QPointF(10, 10));
    EXPECT_TRUE(windows->snaps.isEmpty());
}

TEST_F(ShellActions, TheTourPanelIsTheFirstOnAScreenWithAHousing)
{
    makeDelegate();
    launch();
    // The second panel wins over the first because its screen has a housing; the order of the
    // panels decides only among equals.
    EXPECT_EQ(delegate->onboardingViewModel(), &windows->viewModel(1));
    windows->gone = {1};
    // Without the panel on the housing's screen, the first remaining one takes the tour. Once no
    // panel is left the answer is null, which callers have to expect.
    EXPECT_EQ(delegate->onboardingViewModel(), &windows->viewModel(0));
    windows->screens.clear();
    delegate->rebuildWindows();
    EXPECT_EQ(delegate->onboardingViewModel(), nullptr);
}

TEST_F(ShellActions, OpenNookOpensTheFirstPanelAndLeavesAnUnfinishedTourAlone)
{
    makeDelegate();
    launch();
    // The welcome has not been marked as seen here. In that same state openTray() starts the tour,
    // whereas openNook() opens the panel and leaves the flow stopped.
    delegate->openNook();
    EXPECT_EQ(windows->viewModel(0).status(), NotchStatus::opened);
    EXPECT_EQ(windows->viewModel(0).tab(), NotchTab::nook);
    EXPECT_FALSE(OnboardingFlow::shared().isRunning());
}

TEST_F(ShellActions, OpenFilesTrayResumesAnUnfinishedTour)
{
    makeDelegate();
    launch();
    delegate->openTray();
    EXPECT_TRUE(OnboardingFlow::shared().isRunning());
    // The tour takes the place of the tray: the first panel, which openTray() opens once the tour
    // is done, is not opened.
    EXPECT_NE(windows->viewModel(0).status(), NotchStatus::opened);
}

TEST_F(ShellActions, OpenFilesTrayOpensTheTrayOnceTheTourIsDone)
{
    // The only difference in set-up from the test before: with the welcome seen, the same call
    // opens the tray instead of the tour.
    settings().setHasSeenWelcome(true);
    makeDelegate();
    launch();
    delegate->openTray();
    EXPECT_EQ(windows->viewModel(0).status(), NotchStatus::opened);
    EXPECT_EQ(windows->viewModel(0).tab(), NotchTab::tray);
}

TEST_F(ShellActions, ShowWelcomeTourStartsAgainAtTheGreeting)
{
    settings().setHasSeenWelcome(true);
    // Any step other than 0 would do. It makes the return to the beginning visible, since an
    // untouched store could not be told from a reset one.
    settings().setOnboardingStep(99);
    makeDelegate();
    launch();
    EXPECT_TRUE(delegate->statusItem()->entry("Show Welcome Tour")->isEnabled());
    delegate->replayOnboarding();
    EXPECT_EQ(settings().onboardingStep(), 0);
    EXPECT_TRUE(OnboardingFlow::shared().isRunning());
    EXPECT_EQ(OnboardingFlow::shared().step(), OnboardingFlow::Step::of(OnboardingFlow::Step::Kind::hello));
}

TEST_F(ShellActions, EntriesThatCannotWorkInThisBuildAreDisabledSayWhyAndChangeNothing)
{
    // Taking away the content of the hello peek is what makes this a build without a tour. The
    // tests that leave it alone find the same tour entry enabled. It happens before the delegate
    // is made, so the shell never sees the content.
    NotchContent::setPeek(LiveActivity::Kind::hello, nullptr);
    settings().setHasSeenWelcome(true);
    settings().setOnboardingStep(4);
    QStringList lines;
    Log::setSink([&](Log::Level, const QString &line) { lines << line; });
    makeDelegate();
    launch();
    StatusItem *item = delegate->statusItem();
    ASSERT_NE(item, nullptr);
    // Called by hand because no menu is really shown; the entries are brought up to date when it
    // is about to open.
    item->menuWillOpen();
    const std::pair<const char *, const char *> unavailable[] = {
        {"Show Welcome Tour", "The welcome tour is not built yet in this version of Quillbeam."},
        {"Permissions\u2026", "The permissions checklist is not built yet in this version of Quillbeam."},
        {"Check for Updates\u2026", "No update feed is configured."},
    };
    for (const auto &[title, why] : unavailable) {
        QAction *entry = item->entry(QString::fromUtf8(title));
        ASSERT_NE(entry, nullptr) << title;
        EXPECT_FALSE(entry->isEnabled()) << title;
        EXPECT_EQ(entry->toolTip(), QString::fromUtf8(why)) << title;
    }
    // Entries that do not depend on the missing parts stay usable, so the menu is not simply
    // disabled as a whole.
    EXPECT_TRUE(item->entry("Open Nook")->isEnabled());
    EXPECT_TRUE(item->entry("What's New")->isEnabled());
    EXPECT_EQ(otherPlatformTexts(QStringLiteral("tray menu"), ShownTexts::of(item->menu())), QStringList());

    // Reached another way (the debug channel), the actions keep the stored step and say so.
    delegate->replayOnboarding();
    delegate->openPermissions();
    Log::setSink({});
    // Where the tour exists, replayOnboarding() puts the stored step back to 0. Here it has to
    // stop before that write, or the person's place in the tour would be lost for nothing.
    EXPECT_EQ(settings().onboardingStep(), 4);
    EXPECT_FALSE(OnboardingFlow::shared().isRunning());
    EXPECT_EQ(windows->viewModel(1).status(), NotchStatus::closed);
    EXPECT_TRUE(lines.contains("Quillbeam: The welcome tour is not built yet in this version of Quillbeam."));
    EXPECT_TRUE(lines.contains("Quillbeam: The permissions checklist is not built yet in this version of Quillbeam."));
}

TEST_F(ShellActions, WithoutPanelsTheTourActionsChangeNothing)
{
    // With no panel there is nowhere to show a tour, so the actions must notice that before they
    // touch the store: 4 has to survive a replay that would otherwise write 0. openNook() has to
    // cope with the missing panel too.
    settings().setOnboardingStep(4);
    makeDelegate({});
    launch();
    delegate->replayOnboarding();
    delegate->openPermissions();
    delegate->openNook();
    EXPECT_EQ(settings().onboardingStep(), 4);
    EXPECT_FALSE(OnboardingFlow::shared().isRunning());
}

TEST_F(ShellActions, PermissionsStartsTheStandAloneChecklist)
{
    settings().setHasSeenWelcome(true);
    makeDelegate();
    launch();
    delegate->openPermissions();
    EXPECT_TRUE(OnboardingFlow::shared().isRunning());
    // The step alone would not be enough, because the full tour may pass through the permissions
    // step as well; this flag tells the two apart.
    EXPECT_TRUE(OnboardingFlow::shared().isStandaloneChecklist());
    EXPECT_EQ(OnboardingFlow::shared().step(), OnboardingFlow::Step::of(OnboardingFlow::Step::Kind::permissions));
}

TEST_F(ShellActions, TheKeepAwakeEntryShowsTheStateEachTimeTheMenuOpens)
{
    settings().setHasSeenWelcome(true);
    makeDelegate();
    launch();
    StatusItem *item = delegate->statusItem();
    ASSERT_NE(item, nullptr);
    // Looked up by the constant that the menu itself offers, so a change to the title does not
    // break the test.
    QAction *keepAwake = item->entry(QString::fromLatin1(StatusItem::kKeepAwakeTitle));
    ASSERT_NE(keepAwake, nullptr);
    // Switches the shared controller, not just the check mark. The mark is read only after
    // menuWillOpen(), which takes it from the controller's state.
    keepAwake->trigger();
    EXPECT_TRUE(CaffeinateController::shared().isActive());
    item->menuWillOpen();
    EXPECT_TRUE(keepAwake->isChecked());
    keepAwake->trigger();
    item->menuWillOpen();
    EXPECT_FALSE(keepAwake->isChecked());
    // The second trigger undoes the first, in the stored option as well as in the menu.
    EXPECT_FALSE(settings().keepAwakeEnabled());
}

TEST_F(ShellActions, TheMenuBarSwitchAddsAndRemovesTheItem)
{
    makeDelegate();
    launch();
    StatusItem *first = delegate->statusItem();
    ASSERT_NE(first, nullptr);
    delegate->applyMenuBarIcon();
    // Applying an option that has not changed must keep the very same item, hence the comparison
    // of pointers rather than a check for null.
    EXPECT_EQ(delegate->statusItem(), first);
    settings().setShowMenuBarIcon(false);
    delegate->applyMenuBarIcon();
    EXPECT_EQ(delegate->statusItem(), nullptr);
    settings().setShowMenuBarIcon(true);
    delegate->applyMenuBarIcon();
    // Only checked for null: the new item may be given the address of the deleted one, so
    // comparing it with `first` would prove nothing.
    EXPECT_NE(delegate->statusItem(), nullptr);
}

// With no settings page ever made: the shell itself follows the options, whether the program
// assigns them, another process writes them into the file or a reset puts them back.
TEST_F(ShellActions, DisplayOptionsApplyAtOnceWhoeverChangesThem)
{
    makeDelegate();
    launch();
    // Launching has already built the panels once; the later counts of 2 and 3 build on this.
    ASSERT_EQ(windows->rebuilds, 1);
    ASSERT_NE(delegate->statusItem(), nullptr);
    // Plays the other process: a second Defaults object writes into the same file, then the
    // program's own one reads it again. The shell must react to a value that none of its setters
    // has seen.
    const auto byAnotherProcess = [](const QString &key, const QJsonValue &value) {
        ASSERT_TRUE(Defaults(Defaults::standard().filePath()).setValue(key, value));
        Defaults::standard().reloadIfChanged();
    };

    // Three size options in one turn: the panels are measured again once.
    settings().setNotchWidthAdjustment(4);
    settings().setNotchHeightAdjustment(-2);
    byAnotherProcess(QStringLiteral("nookHeight"), 150);
    EXPECT_EQ(windows->sizeChanges, 0) << "applied on the next turn, once";
    // Runs the work put off until the next turn. All three changes share one pass, so the count is
    // 1 and not 3.
    clock().runDue();
    EXPECT_EQ(settings().nookHeight(), 150);
    EXPECT_EQ(windows->sizeChanges, 1);

    byAnotherProcess(QStringLiteral("showOnAllScreens"), true);
    byAnotherProcess(QStringLiteral("showMenuBarIcon"), false);
    clock().runDue();
    // Only showOnAllScreens asks for a rebuild. The icon option, changed in the same turn, removes
    // the tray item without adding to the count.
    EXPECT_EQ(windows->rebuilds, 2);
    EXPECT_EQ(delegate->statusItem(), nullptr);
    // The value the windows hold already rebuilds nothing.
    settings().setShowOnAllScreens(true);
    clock().runDue();
    EXPECT_EQ(windows->rebuilds, 2);

    // The reset changes the sizes, the screens and the icon together. Going back from all screens
    // forces a rebuild, which measures the panels anyway, so the size options must not cause a
    // second measuring.
    settings().resetAll();
    clock().runDue();
    EXPECT_FALSE(settings().showOnAllScreens());
    EXPECT_EQ(windows->rebuilds, 3);
    EXPECT_NE(delegate->statusItem(), nullptr);
    EXPECT_EQ(windows->sizeChanges, 1) << "the rebuild measured the panels";
}

TEST_F(ShellActions, TheSettingsPagesReachTheShellsUpdaterAndWindowSharing)
{
    makeDelegate();
    launch();
    const SettingsActions::Handlers &actions = SettingsActions::handlers();
    ASSERT_TRUE(actions.autoUpdater);
    EXPECT_EQ(actions.autoUpdater(), &delegate->autoUpdater());
    // Compared with the count before the call, as launching may already have applied the sharing.
    const int before = windows->sharings;
    actions.applyWindowSharing();
    EXPECT_EQ(windows->sharings, before + 1);
    // `actions` is a reference to the handlers in place, so the last check calls them after the
    // shell is destroyed. The updater handler must still be callable then and must answer null
    // instead of a dangling pointer.
    delegate.reset();
    EXPECT_EQ(actions.autoUpdater(), nullptr) << "nothing once the shell is gone";
}

TEST_F(ShellActions, QuitComesFromTheMenu)
{
    makeDelegate();
    launch();
    delegate->statusItem()->entry("Quit Quillbeam")->trigger();
    // The request is only counted, so the test process lives on to check it.
    EXPECT_EQ(quits, 1);
}

TEST_F(ShellActions, WhatsNewShowsOnlyTheNewestEntryAndCoolRecordsTheVersion)
{
    ReleaseNotes::setEntriesForTesting(
        QList<ReleaseNotesEntry> {{"1.0", "First", {}, {}, {}}, {"1.1", "Second", {}, {}, {}}});
    settings().setHasSeenWelcome(true);
    settings().setLastSeenVersion(QStringLiteral("1.1"));
    makeDelegate();
    launch();
    // Set back after the launch, so that the version recorded by the button differs from the
    // stored one and the write can be seen.
    settings().setLastSeenVersion(QStringLiteral("0.1"));
    delegate->openWelcome();
    // Opened twice on purpose. Were the content added and not replaced, two dismiss buttons would
    // be found below.
    delegate->openWelcome();
    QWidget *welcome = delegate->sideWindows().welcomeWindow();
    ASSERT_NE(welcome, nullptr);
    // One window, one fresh content.
    const auto buttons = welcome->findChildren<StyledButton *>("dismissButton");
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.first()->label().text, "Cool!");
    // One click does both: it records the current version and hides the window.
    buttons.first()->click();
    EXPECT_EQ(settings().lastSeenVersion(), ReleaseNotes::currentVersion());
    EXPECT_TRUE(settings().hasSeenWelcome());
    EXPECT_FALSE(welcome->isVisible());
}

TEST_F(ShellActions, GetStartedMarksTheWelcomeSeenAndStartsTheChecklist)
{
    makeDelegate();
    launch();
    delegate->showWelcomeWindow(WelcomeMode::onboarding, {});
    QWidget *welcome = delegate->sideWindows().welcomeWindow();
    StyledButton *button = welcome->findChild<StyledButton *>("dismissButton");
    ASSERT_NE(button, nullptr);
    // Both modes name their button "dismissButton"; the label is what shows which one was built.
    EXPECT_EQ(button->label().text, "Get Started");
    button->click();
    EXPECT_TRUE(settings().hasSeenWelcome());
    EXPECT_EQ(settings().lastSeenVersion(), ReleaseNotes::currentVersion());
    EXPECT_FALSE(welcome->isVisible());
    // The button leads on to the checklist by itself, not to the full tour.
    EXPECT_TRUE(OnboardingFlow::shared().isStandaloneChecklist());
    EXPECT_EQ(OnboardingFlow::shared().step(), OnboardingFlow::Step::of(OnboardingFlow::Step::Kind::permissions));
}

TEST_F(ShellActions, ClosingTheWelcomeWindowRecordsNothing)
{
    settings().setHasSeenWelcome(true);
    settings().setLastSeenVersion(QStringLiteral("0.1"));
    makeDelegate();
    delegate->showWelcomeWindow(WelcomeMode::update, {});
    // Closes the window directly, without its button. Recording hangs on the button alone, so the
    // stored version stays 0.1.
    delegate->sideWindows().welcomeWindow()->close();
    EXPECT_EQ(settings().lastSeenVersion(), "0.1");
}
