// The HUDs, Battery, Tray, Window Snapping and About pages of the settings window over the real
// settings store in a temporary home, with fakes for the helper's registration, the
// permission checks and pages, the hot keys and UPower.
#include "SettingsPagesTeardown.h"
#include "SettingsViewPicture.h"
#include "ViewTesting.h"
#include "core/BuildInfo.h"
#include "core/Defaults.h"
#include "core/Paths.h"
#include "platform/Platform.h"
#include "platform/PowerSourceLinux.h"
#include "services/BatteryMonitor.h"
#include "services/CalendarController.h"
#include "services/CallController.h"
#include "services/FaceRecogniser.h"
#include "services/GlobalHotkey.h"
#include "services/HelperManager.h"
#include "services/MediaController.h"
#include "services/PermissionCenter.h"
#include "services/PresenceMonitor.h"
#include "services/Settings.h"
#include "services/SystemHUD.h"
#include "services/TrayController.h"
#include "support/FakeCallService.h"
#include "support/FakeHotKeyRegistrar.h"
#include "support/FakePermissionPages.h"
#include "support/FakePermissionProbes.h"
#include "support/FakeServiceRegistrar.h"
#include "support/FakeUPower.h"
#include "support/PrivateBus.h"
#include "support/TestEnvironment.h"
#include "support/VirtualScheduler.h"
#include "support/Wait.h"
#include "views/kit/HotKeyRecorderButton.h"
#include "views/kit/PillSwitch.h"
#include "views/kit/RowValue.h"
#include "views/kit/SettingsCard.h"
#include "views/kit/SettingsRow.h"
#include "views/kit/Skin.h"
#include "views/kit/StyledButton.h"
#include "views/kit/SymbolView.h"
#include "views/onboarding/NotchPermissionsList.h"
#include "views/settings/AboutPane.h"
#include "views/settings/BatteryPane.h"
#include "views/settings/HUDsPane.h"
#include "views/settings/PermissionLine.h"
#include "views/settings/ResetConfirmation.h"
#include "views/settings/SettingsActions.h"
#include "views/settings/SnappingPane.h"
#include "views/settings/TrayPane.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QSlider>
#include <gtest/gtest.h>

namespace {

using Status = ServiceRegistrar::Status;

// Wall-clock seconds at virtual time 0.
constexpr double kStartSeconds = 1'700'000'000.0;
// X11 key codes are the evdev codes plus 8, so evdev 38 reaches a widget as 46.
constexpr quint32 kX11Offset = 8;

// Members are built before the constructor's body, so the temporary home and the virtual clock are
// already there when the fakes go in. They are destroyed after the destructor's body, which has by
// then let go of the pages, the clock hook and the fakes.
class SystemPanesTest : public ::testing::Test
{
protected:
    SystemPanesTest()
    {
        auto fakeRegistrar = std::make_unique<FakeServiceRegistrar>();
        // Platform takes ownership in the install below, so the plain pointer is fetched before
        // the move. It stays usable until the destructor clears Platform, and the three other
        // fakes follow the same pattern.
        registrar = fakeRegistrar.get();
        Platform::shared().install<ServiceRegistrar>(std::move(fakeRegistrar));
        auto fakeProbes = std::make_unique<FakePermissionProbes>();
        probes = fakeProbes.get();
        Platform::shared().install<PermissionProbes>(std::move(fakeProbes));
        auto fakePages = std::make_unique<FakePermissionPages>();
        pages = fakePages.get();
        Platform::shared().install<PermissionPages>(std::move(fakePages));
        auto fakeKeys = std::make_unique<FakeHotKeyRegistrar>();
        hotKeys = fakeKeys.get();
        Platform::shared().install<HotKeyRegistrar>(std::move(fakeKeys));
        // Ties the heartbeat's wall clock to virtual time, so advancing the scheduler also ages
        // the heartbeat: at 2500 virtual ms this returns 1'700'000'002.5.
        SystemHUD::setClockForTesting([this] { return kStartSeconds + scheduler->nowMs() / 1000.0; });
        // Keeps settings loaded by an earlier test from carrying over into this one's home.
        Settings::resetSharedForTesting();
    }
    ~SystemPanesTest() override
    {
        // A status read still under way needs the registrar until it answered.
        registrar->statusGate = {};
        // The pages go while the fakes they may still call are installed; Platform is cleared
        // last.
        releaseSettingsPages();
        // The hook captured this fixture, so it has to be taken out before the fixture is gone.
        SystemHUD::setClockForTesting({});
        Platform::shared().clear();
    }

    Settings &settings() { return Settings::shared(); }
    // The helper's keys as it writes them, its heartbeat `age` seconds old.
    void helperReports(double age, bool trusted, bool tapping)
    {
        Defaults &defaults = Defaults::standard();
        // The key holds a moment, not an age, so an age of 11 is written as the time 11 seconds
        // ago. A failed ASSERT here leaves this helper alone; the calling test goes on.
        ASSERT_TRUE(defaults.setValue(QStringLiteral("helperHeartbeat"), SystemHUD::now() - age));
        ASSERT_TRUE(defaults.setValue(QStringLiteral("helperTrusted"), trusted));
        ASSERT_TRUE(defaults.setValue(QStringLiteral("helperTapActive"), tapping));
    }
    // One tick of the page's poll, and the status read it started answered.
    void tick()
    {
        // Advancing by one interval fires the poll, which hands its status read to the background.
        // Waiting for that pass is what makes the answer visible to the checks that follow a tick.
        scheduler->advance(HUDsPane::kPollIntervalMs);
        HelperManager::finishBackgroundPassesForTesting();
    }

    // First in the list and so the last to be destroyed: the home outlasts the scheduler and the
    // work still queued on it.
    TemporaryHome home;
    ScopedVirtualScheduler scheduler;
    // Borrowed pointers into what Platform owns, set once in the constructor.
    FakeServiceRegistrar *registrar = nullptr;
    FakePermissionProbes *probes = nullptr;
    FakePermissionPages *pages = nullptr;
    FakeHotKeyRegistrar *hotKeys = nullptr;
};

// Looks for a label with exactly this text, not one that contains it. isVisibleTo asks whether the
// label would show if root did, so this also works for a page that was never shown on screen.
bool visibleText(QWidget &root, const QString &text)
{
    for (QLabel *label : root.findChildren<QLabel *>()) {
        if (label->isVisibleTo(&root) && label->text() == text)
            return true;
    }
    return false;
}

// The task slot takes the scheduler that is shared at the moment of the call, so a pane made
// inside a test polls on virtual time.
std::unique_ptr<HUDsPane> makeHUDsPane()
{
    return std::make_unique<HUDsPane>(std::make_unique<TaskSlot>(Scheduler::shared()));
}

} // namespace

TEST_F(SystemPanesTest, TheHUDsFooterAndExtraRowFollowTheHelperAsPolled)
{
    // The third case has both flags good and still asks for Accessibility: a heartbeat that is 11
    // seconds old outweighs what the helper last wrote, while one of 1 second is believed.
    const struct
    {
        const char *name;
        Status status;
        double heartbeatAge;
        bool trusted;
        bool tapping;
        // Applied after the page is shown, so the page has to react to the change and not just
        // start out right.
        bool volumeOff;
        // Just the opening words are compared, enough to tell the four footers apart.
        const char *footerStart;
        bool approvalRow;
        bool accessibilityRow;
    } cases[] = {
        {"volume off", Status::Enabled, 1, true, true, true, "Turn on the notch's volume display first", false, false},
        {"approval pending", Status::RequiresApproval, 1, false, false, false,
            "This runs through a small background helper", true, false},
        {"heartbeat 11 s old", Status::Enabled, 11, true, true, false, "The background helper catches", false, true},
        {"fresh and tapping", Status::Enabled, 1, true, true, false, "A background helper (QuillbeamHelper)", false,
            false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both switches are set again for each case, because the first case turns the volume
        // display off and the popup switch goes off with it.
        settings().setVolumeLiveActivity(true);
        settings().setHideSystemHUD(true);
        registrar->currentStatus = c.status;
        // Written anew for each case: the clock has moved on with the earlier ticks, and the age
        // is counted from now.
        helperReports(c.heartbeatAge, c.trusted, c.tapping);
        auto pane = makeHUDsPane();
        showOffscreen(*pane);
        if (c.volumeOff)
            settings().setVolumeLiveActivity(false);
        tick();

        EXPECT_TRUE(pane->hudCard()->footer().startsWith(QString::fromUtf8(c.footerStart)))
            << pane->hudCard()->footer().toStdString();
        EXPECT_EQ(pane->approvalRow()->isVisibleTo(pane.get()), c.approvalRow);
        EXPECT_EQ(pane->accessibilityRow()->isVisibleTo(pane.get()), c.accessibilityRow);
        // The popup switch depends on the volume display: while that is off, its row is disabled
        // and its stored value is off as well.
        EXPECT_EQ(pane->popupRow()->isEnabled(), !c.volumeOff);
        EXPECT_EQ(settings().hideSystemHUD(), !c.volumeOff) << "the popup switch goes off with the volume display";
    }
}

TEST_F(SystemPanesTest, ASlowServiceManagerNeverStallsTheHUDsPageAndIsReadOnceAtATime)
{
    // Starts with no permits, so a status read blocks in the gate until the test releases one. The
    // read has to run away from the test's own thread, or the first tick would hang here.
    QSemaphore answer;
    registrar->currentStatus = Status::RequiresApproval;
    registrar->statusGate = [&answer] { answer.acquire(); };
    settings().setHideSystemHUD(true);
    helperReports(1, true, true);
    auto pane = makeHUDsPane();
    showOffscreen(*pane);
    // Recorded instead of assumed, since the page may start out with a status from an earlier
    // read.
    const Status before = pane->helper().status;

    // Three seconds of ticks while the first read waits: the page keeps reading the heartbeat.
    for (int second = 0; second < 3; ++second)
        scheduler->advance(HUDsPane::kPollIntervalMs);
    EXPECT_TRUE(pane->isReadingStatus());
    // Three polls came due but the read in flight was not joined by a second one, so a stuck
    // service manager cannot pile up waiting reads.
    EXPECT_EQ(registrar->statusReads, 1);
    // This comes from the heartbeat alone, which the page goes on reading by itself while the
    // status is still unknown.
    EXPECT_TRUE(pane->helper().active);
    EXPECT_EQ(pane->helper().status, before) << "no answer yet";

    // One permit lets exactly the waiting read through, and the pass must be finished before its
    // answer can be seen on the page.
    answer.release();
    HelperManager::finishBackgroundPassesForTesting();
    EXPECT_FALSE(pane->isReadingStatus());
    EXPECT_EQ(pane->helper().status, Status::RequiresApproval);
    EXPECT_TRUE(pane->approvalRow()->isVisibleTo(pane.get()));

    // The semaphore is empty again, so the gate has to go before the next tick, which would
    // otherwise wait for an answer that never comes.
    registrar->statusGate = {};
    tick();
    EXPECT_EQ(registrar->statusReads, 2);
    pane->hide();
    // Five intervals would have started further reads on a visible page; the count staying at 2
    // shows that hiding stops the poll.
    scheduler->advance(5 * HUDsPane::kPollIntervalMs);
    EXPECT_EQ(registrar->statusReads, 2) << "a hidden page does not poll";
}

TEST_F(SystemPanesTest, TheHUDsButtonsSayWhenTheirPageDoesNotOpen)
{
    settings().setHideSystemHUD(true);
    registrar->currentStatus = Status::RequiresApproval;
    auto pane = makeHUDsPane();
    tick();
    // The answer is set before the click because the row shows the outcome of the attempt: a
    // refused page puts its reason in place of the row's subtitle.
    pages->setAnswer({false, QStringLiteral("Not available on this system: no startup settings were found.")});
    click(*pane->approvalRow()->trailing());
    EXPECT_EQ(pane->approvalRow()->subtitle(), "Not available on this system: no startup settings were found.");
    // The attempt is recorded even though it was refused, which proves that the button asked for
    // the Autostart page.
    ASSERT_EQ(pages->opened().size(), 1u);
    EXPECT_EQ(pages->opened().front(), SettingsPage::Autostart);

    registrar->currentStatus = Status::Enabled;
    tick();
    // The fake would still give the sentence about startup settings. The row shows a different
    // one, so this text does not come from that answer but from Accessibility having no settings
    // page here.
    click(*pane->accessibilityRow()->trailing());
    EXPECT_EQ(pane->accessibilityRow()->subtitle(),
        "Not available on this system: there is no settings page for Accessibility.");
}

TEST_F(SystemPanesTest, TheCallsSubtitleFollowsTheSwitchAndTheCallService)
{
    settings().setCallLiveActivity(false);
    EXPECT_EQ(HUDsPane::callSubtitle(), "Calls to this computer's voice modem, with Answer and Decline.");
    settings().setCallLiveActivity(true);
    // Never started: no call service was reached.
    EXPECT_EQ(HUDsPane::callSubtitle(), "This computer's call service did not answer, so nothing will appear.");

    // Installed part way through, after the check for a missing service. Platform owns it from
    // here on, and the plain pointer lets the loop change the providers.
    auto service = std::make_unique<FakeCallService>();
    FakeCallService *calls = service.get();
    Platform::shared().install<CallService>(std::move(service));
    CallController::shared().start();
    ASSERT_TRUE(CallController::shared().isAvailable());
    // The second case has the telling word in capitals and behind another name, and still reads as
    // a phone line. The third takes the word away again, and Vodafone alone falls back to the
    // voice modem.
    const std::pair<QStringList, const char *> cases[] = {
        {{}, "Ready. No call service has registered yet. It appears when one does."},
        {{"Vodafone", "Some TELEPHONY bridge"}, "Ready for calls to your phone line."},
        {{"Vodafone"}, "Ready for calls to this computer's voice modem."},
    };
    for (const auto &[providers, subtitle] : cases) {
        // Nothing announces this change, so the subtitle has to ask the service each time it is
        // made up.
        calls->providers = providers;
        EXPECT_EQ(HUDsPane::callSubtitle(), QString::fromUtf8(subtitle));
    }
    settings().setCallLiveActivity(false);
    EXPECT_EQ(HUDsPane::callSubtitle(), "Calls to this computer's voice modem, with Answer and Decline.")
        << "off wins whatever the calls report";
}

TEST_F(SystemPanesTest, TheBatteryPageReadsUPower)
{
    // A bus of its own keeps the UPower of the machine running the tests out of the readings.
    PrivateBus bus;
    FakeUPower upower(bus, true, {{"battery_BAT0", {FakeUPower::kBattery, true, 15, FakeUPower::kDischarging}}});
    ASSERT_TRUE(upower.isServing());
    Platform::shared().install<PowerSource>(std::make_unique<UPowerPowerSource>(bus.connection()));
    BatteryMonitor &monitor = BatteryMonitor::shared();
    BatteryPane pane;

    // 20 and 21 mark the border: a discharging battery is red up to and including 20% and plain
    // from 21%. Charging has its own colour, and a full battery on mains reads as plugged in, not
    // as charging.
    const struct
    {
        double percentage;
        uint state;
        bool onBattery;
        const char *charge;
        QColor color;
        const char *source;
    } cases[] = {
        {15, FakeUPower::kDischarging, true, "15%", Skin::destructive(), "On battery"},
        {20, FakeUPower::kDischarging, true, "20%", Skin::destructive(), "On battery"},
        {21, FakeUPower::kDischarging, true, "21%", Skin::secondaryLabel(), "On battery"},
        {100, FakeUPower::kFullyCharged, false, "100%", Skin::secondaryLabel(), "Plugged in"},
        {40, FakeUPower::kCharging, false, "40%", Skin::positive(), "Charging"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.charge);
        upower.setOnBattery(c.onBattery);
        upower.setDevice("battery_BAT0", {FakeUPower::kBattery, true, c.percentage, c.state});
        // Read by hand after both the line state and the device are set, so the page does not show
        // a mix of the old and the new case.
        monitor.refresh();
        EXPECT_TRUE(pane.nowCard()->isVisibleTo(&pane));
        EXPECT_FALSE(pane.absentCard()->isVisibleTo(&pane));
        EXPECT_EQ(pane.chargeValue()->text(), c.charge);
        EXPECT_EQ(pane.chargeSymbol()->color(), c.color);
        EXPECT_EQ(pane.powerSourceValue()->text(), c.source);
    }
    // Uses the state the loop left behind, which is the charging case at 40%.
    EXPECT_EQ(pane.chargeSymbol()->symbol(), "battery.100percent.bolt") << "charging shows the bolt";

    // A battery that powers nothing (a mouse's) is no battery of this machine.
    upower.setDevice("battery_BAT0", {FakeUPower::kBattery, false, 50, FakeUPower::kDischarging});
    monitor.refresh();
    // The device is still on the bus with a charge of 50, so the page must go by the power supply
    // flag and not by whether a battery device exists.
    EXPECT_FALSE(pane.nowCard()->isVisibleTo(&pane));
    EXPECT_TRUE(pane.absentCard()->isVisibleTo(&pane));
    EXPECT_TRUE(visibleText(pane, "No battery found."));
}

TEST_F(SystemPanesTest, WhenUPowerLeavesTheBusThePageSaysTheReadingIsUnavailableUntilItIsBack)
{
    PrivateBus bus;
    // Optional so that the service can leave and come back while the bus and the power source stay
    // the same.
    std::optional<FakeUPower> upower;
    // The vector's type is written out because emplace forwards its arguments and cannot deduce
    // one from a braced list.
    upower.emplace(bus, true,
        std::vector<std::pair<QString, FakeUPower::Device>> {
            {"battery_BAT0", {FakeUPower::kBattery, true, 15, FakeUPower::kDischarging}}});
    ASSERT_TRUE(upower->isServing());
    Platform::shared().install<PowerSource>(std::make_unique<UPowerPowerSource>(bus.connection()));
    BatteryMonitor &monitor = BatteryMonitor::shared();
    // Unlike the test above, which refreshes by hand, this one needs the monitor to follow the bus
    // by itself; there is no refresh() call from here on.
    monitor.start();
    BatteryPane pane;
    ASSERT_TRUE(monitor.isAvailable());
    EXPECT_EQ(pane.chargeValue()->text(), "15%");
    EXPECT_EQ(pane.chargeRow()->subtitle(), QString());

    // Told by the bus at once, not at the next backstop read.
    upower.reset();
    // The bus tells of the loss asynchronously, so the test waits for the monitor first and reads
    // the page after it.
    ASSERT_TRUE(waitUntil([&] { return !monitor.isAvailable(); }));
    EXPECT_TRUE(pane.nowCard()->isVisibleTo(&pane));
    EXPECT_FALSE(pane.absentCard()->isVisibleTo(&pane)) << "not knowing is not having no battery";
    EXPECT_EQ(pane.chargeValue()->text(), BatteryPane::kUnavailableValue);
    EXPECT_EQ(pane.powerSourceValue()->text(), BatteryPane::kUnavailableValue);
    EXPECT_EQ(pane.chargeRow()->subtitle(), BatteryPane::kUnavailableReason);
    // The last known values may not linger next to the notice that the reading is unavailable.
    EXPECT_FALSE(visibleText(pane, "15%"));
    EXPECT_FALSE(visibleText(pane, "On battery"));

    // Comes back with another charge and another state, so a page that merely restored its old 15%
    // would fail.
    upower.emplace(bus, false,
        std::vector<std::pair<QString, FakeUPower::Device>> {
            {"battery_BAT0", {FakeUPower::kBattery, true, 40, FakeUPower::kCharging}}});
    ASSERT_TRUE(upower->isServing());
    ASSERT_TRUE(waitUntil([&] { return monitor.isAvailable(); }));
    EXPECT_EQ(pane.chargeValue()->text(), "40%");
    EXPECT_EQ(pane.powerSourceValue()->text(), "Charging");
    EXPECT_EQ(pane.chargeRow()->subtitle(), QString());
}

TEST_F(SystemPanesTest, TheChargeIndicatorSwitchDisablesThePercentageWithoutChangingIt)
{
    BatteryPane pane;
    // Turned on before the indicator goes off, so the last check can tell a kept value from one
    // that was switched off along the way.
    settings().setShowBatteryPercentage(true);
    settings().setShowBatteryIndicator(false);
    EXPECT_FALSE(pane.percentageRow()->isEnabled());
    EXPECT_TRUE(settings().showBatteryPercentage());
}

TEST_F(SystemPanesTest, TheTrayPageCountsTheStoredFilesAndEmptiesTheTray)
{
    // Lies in the temporary home. The files are put there before the page is made, so its first
    // count has to come from what is on disk.
    const QString folder = Paths::applicationSupport() + QStringLiteral("/Tray");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char *name : {"a.txt", "b.png", "c.pdf"}) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    TrayPane pane;
    EXPECT_EQ(pane.countValue()->text(), "3");
    EXPECT_TRUE(pane.emptyButton()->isEnabled());
    click(*pane.emptyButton());
    // The count drops to 0 and the button goes dead at once, before the files are known to be
    // gone, so emptying cannot be asked for twice.
    EXPECT_EQ(pane.countValue()->text(), "0");
    EXPECT_FALSE(pane.emptyButton()->isEnabled());
    // The files go in the background.
    ASSERT_TRUE(waitUntil([] { return !TrayController::shared().isRemoving(); }));
    // Hidden entries are listed too, so a leftover that an ordinary listing would pass over still
    // fails the test.
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_F(SystemPanesTest, RecordingTheSnapKeyStoresAndRegistersIt)
{
    // The page gets the same fake that is installed in Platform, which lets the test read back
    // what was registered.
    SnappingPane pane(*hotKeys);
    showOffscreen(pane);
    click(*pane.recorder()->button());
    // The key press below counts only while the recorder is listening, so the test stops here if
    // the click did not start it.
    ASSERT_TRUE(pane.recorder()->isRecording());
    // L is evdev 38.
    sendKey(pane, Qt::Key_L, Qt::ShiftModifier | Qt::MetaModifier, 38 + kX11Offset, QStringLiteral("L"));
    // The widget received 38 + 8 = 46 and the setting holds 37: the key is translated to the app's
    // own numbering before it is stored. The same pair of code and modifiers must then reach the
    // registrar.
    EXPECT_EQ(settings().snapHotKeyCode(), 37);
    EXPECT_EQ(settings().snapHotKeyModifiers(), 768);
    EXPECT_EQ(settings().snapHotKeyLabel(), QStringLiteral("⇧⌘L"));
    EXPECT_EQ(hotKeys->registered(HotKeyId::WindowSnap), (HotKey {37, 768}));
    EXPECT_TRUE(GlobalHotkey::windowSnap().isRegistered());
}

TEST_F(SystemPanesTest, SnappingOffDisablesTheGapAndTheRecorderAndAnOddGapReadsAsStored)
{
    // Set before the page is built, to show that building the page and its slider does not round a
    // stored value.
    settings().setSnapGap(7);
    SnappingPane pane(*hotKeys);
    EXPECT_EQ(pane.gapValue()->text(), "7 pt");
    EXPECT_TRUE(pane.gapRow()->isEnabled());
    settings().setWindowSnapping(false);
    EXPECT_FALSE(pane.gapRow()->isEnabled());
    EXPECT_FALSE(pane.hotKeyRow()->isEnabled());
    EXPECT_EQ(settings().snapGap(), 7) << "only moving the slider snaps it";
    // A slider value of 5 is stored as a gap of 10, so the slider's number is not the gap itself
    // and must not be written to the setting as it is.
    pane.gapSlider()->setValue(5);
    EXPECT_EQ(settings().snapGap(), 10);
}

TEST_F(SystemPanesTest, WithoutTrustSnappingSendsTheUserToTheAccessibilityPageOrSaysWhyNot)
{
    probes->set(Permission::Accessibility, PermissionStatus::denied());
    // Off at the start so that switching it on below is a change the page has to react to; while
    // it is off, the page explains what is needed but reports no failed attempt.
    settings().setWindowSnapping(false);
    SnappingPane pane(*hotKeys);
    EXPECT_FALSE(pane.isTrusted());
    EXPECT_TRUE(pane.accessibilityCard()->isVisibleTo(&pane));
    const QString explanation = pane.accessibilityCard()->footer();
    EXPECT_TRUE(explanation.contains("Wayland"));
    EXPECT_TRUE(pane.allowReason().isEmpty());
    // Switching snapping on without trust makes the request by itself, so the reason appears
    // before allow() is ever called.
    settings().setWindowSnapping(true);
    EXPECT_EQ(pane.allowReason(), "Not available on this system: there is no settings page for Accessibility.");
    // The reason is kept apart from the footer, so a failed attempt never replaces the explanation
    // of what is needed.
    EXPECT_EQ(pane.accessibilityCard()->footer(), explanation) << "what is needed is still said";
    // Asking again gives the same single sentence; reasons do not add up.
    pane.allow();
    EXPECT_EQ(pane.allowReason(), "Not available on this system: there is no settings page for Accessibility.");
    EXPECT_EQ(pane.accessibilityCard()->footer(), explanation);

    // Trust read again after "Allow…" (an X11 session with XTEST).
    probes->set(Permission::Accessibility, PermissionStatus::granted());
    // allow() reads the trust again before anything else shows, so a grant made in the meantime
    // clears the card without a new page.
    pane.allow();
    EXPECT_TRUE(pane.isTrusted());
    EXPECT_FALSE(pane.accessibilityCard()->isVisibleTo(&pane));
}

TEST_F(SystemPanesTest, ResetLeavesOnlyFactoryValuesAndRebuildsTheWindowsOnce)
{
    int rebuilds = 0;
    SettingsActions::Handlers handlers;
    // Counts the rebuilds, since a reset touches many settings and yet may rebuild the windows a
    // single time.
    handlers.rebuildWindows = [&] { ++rebuilds; };
    SettingsActions::set(handlers);
    // Values from several pages are moved off their defaults, among them lists and the cells of
    // one section, which are stored in other shapes than plain switches.
    settings().setCallLiveActivity(false);
    settings().setVolumeLiveActivity(false);
    settings().setHideSystemHUD(true);
    settings().setShowBatteryIndicator(false);
    settings().setBatteryLiveActivity(false);
    settings().setWindowSnapping(false);
    settings().setSnapGap(12);
    settings().setSnapHotKeyLabel(QStringLiteral("⇧⌘L"));
    settings().setOpenOnHover(false);
    settings().setHoverDelay(0.5);
    settings().setCells(3, NookSection(NookSection::todo));
    settings().setWidgetOrder({QStringLiteral("todo"), QStringLiteral("music")});
    settings().setShortcutNames({QStringLiteral("Morning")});

    AboutPane pane;
    showOffscreen(pane);
    // Reads the file itself and not the Settings object, so the checks see what was really
    // written. A file that cannot be opened gives an empty object.
    const auto preferences = [&] {
        QFile file(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/quillbeam/com.quillbeam.app.json"));
        if (!file.open(QIODevice::ReadOnly))
            return QJsonObject();
        return QJsonDocument::fromJson(file.readAll()).object();
    };
    // Taken before the dialog opens, so that the comparison after Cancel covers the whole file and
    // not just the settings changed above.
    const QJsonObject changed = preferences();

    pane.confirmReset();
    ASSERT_NE(pane.confirmation(), nullptr);
    EXPECT_EQ(pane.confirmation()->windowTitle(), "Reset all settings?");
    click(*pane.confirmation()->cancelButton());
    settleWidgets();
    EXPECT_EQ(preferences(), changed) << "Cancel changes nothing";
    EXPECT_EQ(rebuilds, 0);

    // Cancelling must leave the page able to ask again, so the dialog is opened a second time and
    // has to be visible, not merely exist.
    pane.confirmReset();
    ASSERT_NE(pane.confirmation(), nullptr);
    EXPECT_TRUE(pane.confirmation()->isVisible()) << "asked again after a Cancel";
    click(*pane.confirmation()->resetButton());
    settleWidgets();
    EXPECT_EQ(rebuilds, 1);
    const QJsonObject factory = Settings::factoryValues();
    const QJsonObject stored = preferences();
    // Walks the keys still in the file: one with a factory value must hold that value. A key that
    // was removed passes too, since reading it falls back to the default.
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (factory.contains(it.key())) {
            EXPECT_EQ(it.value(), factory.value(it.key())) << it.key().toStdString();
        }
    }
    // The calls switch is the exception. Its stored key is removed, but the running app keeps the
    // value it has, so the object and the file differ on purpose until the next start.
    EXPECT_FALSE(settings().callLiveActivity()) << "kept until the next launch";
    EXPECT_FALSE(stored.contains(QStringLiteral("callLiveActivity")));
    EXPECT_TRUE(settings().shortcutNames().isEmpty());
    EXPECT_EQ(settings().cells(NookSection(NookSection::todo)), NookSection(NookSection::todo).defaultCells());
}

TEST_F(SystemPanesTest, AboutGivesThePermissionCentresAnswerAndTheChecklistsActionForEachPermission)
{
    using P = Permission;
    // Named because the reason inside has to turn up again, word for word, as the row's subtitle
    // below.
    const PermissionStatus noCalendars
        = PermissionStatus::notDetermined(QStringLiteral("No calendars have been added yet."));
    const PermissionStatus wayland
        = PermissionStatus::denied(QStringLiteral("This is a Wayland session: the screen can't be read."));
    probes->set(P::Calendars, noCalendars);
    probes->set(P::Camera, PermissionStatus::notDetermined(QStringLiteral("No camera is connected.")));
    probes->set(P::ScreenRecording, wayland);
    probes->set(P::AutomationMusic, PermissionStatus::granted());
    AboutPane pane;
    pane.resize(700, 900);
    showOffscreen(pane);
    NotchPermissionsList checklist(
        {}, std::nullopt, QStringLiteral("Done"), [] {}, PermissionCenter::shared());
    // A snapshot of the checklist as it stands now; the changes made to the probes further down do
    // not reach it.
    const QStringList listed = checklist.rowSummaries();
    // Cuts the title and the two characters ": " off the matching row: with the title Camera,
    // "Camera: Allow" is cut at 8 and leaves "Allow". A permission without a row gives an empty
    // string.
    const auto checklistRow = [&](P permission) {
        for (const QString &row : listed) {
            if (row.startsWith(permissionInfo(permission).title + QStringLiteral(": ")))
                return row.mid(permissionInfo(permission).title.size() + 2);
        }
        return QString();
    };

    // Calendar and Camera are both undecided with a reason, yet end up different: the calendar
    // offers no button and shows its reason, while the camera can still be asked for and shows
    // what it is used for.
    const struct
    {
        const char *name;
        P permission;
        bool granted;
        QString action; // the button About offers; the checklist offers the same
        QString subtitle;
    } cases[] = {
        {"Calendar", P::Calendars, false, {}, noCalendars.reason},
        {"Camera", P::Camera, false, QStringLiteral("Allow"),
            QStringLiteral("Feeds the Mirror widget. Nothing is recorded or leaves your computer.")},
        {"Screen Capture", P::ScreenRecording, false, {}, wayland.reason},
        {"Media Players", P::AutomationMusic, true, {},
            QStringLiteral("Reads what's playing so you can skip and pause without alt-tabbing.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PermissionLine *line = pane.permissionLine(QString::fromLatin1(c.name));
        ASSERT_NE(line, nullptr);
        // A player shows as read only while something plays, as the card's footer says.
        const bool playerIdle = c.permission == P::AutomationMusic;
        // The player line is granted but idle, so it must not show as granted here; the two states
        // exclude each other.
        EXPECT_EQ(line->showsGranted(), c.granted && !playerIdle);
        EXPECT_EQ(line->showsIdle(), playerIdle);
        EXPECT_EQ(line->action(), c.action);
        EXPECT_EQ(line->row()->subtitle(), c.subtitle);
        // The checklist leaves some permissions out, and for those there is no second answer to
        // compare.
        if (!offeredPermissions().contains(c.permission))
            continue;
        // A row without a button reads as title, colon and then the reason in brackets, so what is
        // left after the cut still begins with a space.
        const QString shown = checklistRow(c.permission);
        if (c.granted)
            EXPECT_EQ(shown, "Granted");
        else if (c.action.isEmpty())
            EXPECT_EQ(shown, " (" + c.subtitle + ")") << "no button there either, and the same sentence";
        else
            EXPECT_EQ(shown, c.action);
    }

    // The camera's settings page opens; where the desktop has none, the row says so.
    pages->setAnswer(
        {false, QStringLiteral("Not available on this system: no desktop settings program is installed.")});
    PermissionCenter::shared().refresh();
    // Now refused instead of undecided, which leaves the settings page as the way forward. As the
    // fake says that page cannot open, the line falls back to the reason and shows no button.
    probes->set(P::Camera, PermissionStatus::denied(QStringLiteral("This user may not open /dev/video0.")));
    PermissionCenter::shared().refresh();
    EXPECT_EQ(pane.permissionLine("Camera")->action(), QString()) << "a page that cannot open is not offered";
    EXPECT_EQ(pane.permissionLine("Camera")->row()->subtitle(), "This user may not open /dev/video0.");
    // With a page that opens, the same refusal gets its button back. The line must therefore look
    // at the page's availability again on each refresh and not remember the earlier answer.
    pages->setAnswer({true, {}});
    probes->set(P::Camera, PermissionStatus::denied(QStringLiteral("Refused.")));
    PermissionCenter::shared().refresh();
    ASSERT_EQ(pane.permissionLine("Camera")->action(), "Open Settings");
    click(*pane.permissionLine("Camera")->row()->trailing()->findChild<StyledButton *>());
    // Exactly one entry, the click's: finding out whether the page can open did not count as
    // opening it.
    ASSERT_EQ(pages->opened().size(), 1u);
    EXPECT_EQ(pages->opened().front(), SettingsPage::Camera);
}

TEST(BuildInfoLine, ReadsVersionAndBuildNumberWithOneAsTheMissingBuild)
{
    // The override belongs to BuildInfo and not to a fixture, so the test sets it itself and puts
    // it back at the end; otherwise 482 would show up in later tests of the same process.
    BuildInfo::setBuildNumberForTesting(std::optional<QString>());
    EXPECT_EQ(AboutPane::versionLine(), QStringLiteral("Version %1 (1)").arg(BuildInfo::shortVersion()));
    BuildInfo::setBuildNumberForTesting(std::optional<QString>(QStringLiteral("482")));
    EXPECT_EQ(AboutPane::versionLine(), QStringLiteral("Version %1 (482)").arg(BuildInfo::shortVersion()));
    BuildInfo::setBuildNumberForTesting(std::nullopt);
}

namespace {

// A picture of the settings window at a page; a HUDs page starts from the helper's last
// status read, so one is read first.
void picture(SettingsPane pane, const char *name)
{
    ScopedRenderMode render;
    if (pane == SettingsPane::huds) {
        // Building a page starts the read, and the page has to live until that pass is finished.
        // It is gone again before the window for the picture is made, which then starts from the
        // answer.
        const auto reader = makeHUDsPane();
        HelperManager::finishBackgroundPassesForTesting();
    }
    renderSettingsView(pane, QString::fromLatin1(name));
}

} // namespace

TEST_F(SystemPanesTest, PicturesOfTheFourHUDsFooters)
{
    settings().setVolumeLiveActivity(false);
    picture(SettingsPane::huds, "settings-huds-volume-off");
    settings().setVolumeLiveActivity(true);
    // Comes after the volume display is on again, because the popup switch cannot stay on without
    // it.
    settings().setHideSystemHUD(true);
    registrar->currentStatus = Status::RequiresApproval;
    picture(SettingsPane::huds, "settings-huds-approval");
    registrar->currentStatus = Status::Enabled;
    // Old enough to count as silent although both flags are good; the next report is the same with
    // an age of 1, so the age alone separates the last two pictures.
    helperReports(11, true, true);
    picture(SettingsPane::huds, "settings-huds-untrusted");
    helperReports(1, true, true);
    picture(SettingsPane::huds, "settings-huds-active");
}

TEST_F(SystemPanesTest, PicturesOfBatteryAndTray)
{
    BatteryMonitor::shared().forceStateForRendering(15, false, true);
    picture(SettingsPane::battery, "settings-battery");
    BatteryMonitor::shared().forceStateForRendering(100, false, false);
    picture(SettingsPane::battery, "settings-battery-none");

    picture(SettingsPane::tray, "settings-tray-empty");
    QList<TrayItem> sample;
    for (const char *name : {"a.txt", "b.png", "c.pdf"})
        sample.append({QUuid::createUuid(), QUrl::fromLocalFile(QStringLiteral("/tray/") + QLatin1String(name)), {}});
    // Put straight into the controller, after the picture of the empty tray. The paths are made
    // up, and no files are created for them.
    TrayController::shared().setItems(sample);
    picture(SettingsPane::tray, "settings-tray-full");
}

TEST_F(SystemPanesTest, PicturesOfSnappingUntrustedAndAbout)
{
    // Set before the pages are built, so they start out without trust.
    probes->set(Permission::Accessibility, PermissionStatus::denied());
    picture(SettingsPane::snapping, "settings-snapping-untrusted");
    picture(SettingsPane::about, "settings-about");
}

TEST_F(SystemPanesTest, PictureOfFaceAndLockInTheWindowWithTheCameraRefused)
{
    probes->set(Permission::Camera, PermissionStatus::denied());
    picture(SettingsPane::presence, "settings-facelock-window");
}

TEST_F(SystemPanesTest, EveryRowOfEveryPageHasRoomForItsTitleAndSubtitle)
{
    // A page taller than its window, laid out whole as the pictures are, was once squeezed into
    // it, cutting the rows' subtitles at the baseline; a scrolling window must never do that either.
    for (const bool rendering : {true, false}) {
        ScopedRenderMode render(rendering);
        // Walks the pages by their number from general to about, so a new page is covered as long
        // as its case lies between those two.
        for (int at = SettingsPane::general; at <= SettingsPane::about; ++at) {
            const SettingsPane pane(static_cast<SettingsPane::Case>(at));
            // As the pictures are made: the view put in a frame of its size, then shown.
            QWidget frame;
            // The tall frame gives the page the room it gets in a picture, while 680 is less than
            // a long page needs and forces it to scroll.
            frame.resize(960, rendering ? 1500 : 680);
            // Once the view has the frame as its parent, both the frame and this pointer would
            // delete it. Declared after the frame, the pointer goes first and the view takes
            // itself out of the frame's children; the other order would delete it twice.
            const std::unique_ptr<QWidget> owned = makeSettingsView(pane);
            QWidget *view = owned.get();
            view->setParent(&frame);
            view->resize(frame.size());
            showOffscreen(frame);
            for (const SettingsRow *row : view->findChildren<SettingsRow *>()) {
                // Rows that their page keeps hidden are not laid out, so their sizes mean nothing.
                if (!row->isVisibleTo(view))
                    continue;
                for (const QLabel *label : row->findChildren<QLabel *>()) {
                    if (!label->isVisibleTo(row) || label->text().isEmpty())
                        continue;
                    // A wrapped label's need depends on the width it was given, which sizeHint()
                    // does not take into account; a single line needs just its hint.
                    const int needed
                        = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
                    // A label may sit inside other widgets of the row, so its position is
                    // translated to the row before it is compared with the row's height.
                    const QRect inRow(label->mapTo(row, QPoint(0, 0)), label->size());
                    EXPECT_GE(label->height(), needed)
                        << pane.rawValue().toStdString() << ": " << label->text().toStdString();
                    // A label can be tall enough and still stick out of a squeezed row, so this is
                    // checked as well. QRect::bottom() is the last line inside: a label at y 20
                    // that is 16 high has bottom 35 and just fits a row of height 36.
                    EXPECT_LE(inRow.bottom(), row->height() - 1)
                        << pane.rawValue().toStdString() << ": " << label->text().toStdString();
                }
            }
        }
    }
}
