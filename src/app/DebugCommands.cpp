/*
 * Maps text commands of the debug channel to actions on the running app. find() walks s_table from
 * the top, and run() hands the matching row's action the app delegate, the first panel's model and
 * the text behind a prefix. The rows keep no state of their own: they reach the shared
 * controllers, or the windows through the delegate, and put what they have to say in the log.
 * Longer reports are built as text in DebugReports. The call and update peeks put made-up states
 * into the same shared objects the real features use, so each has a clear row that takes them out
 * again.
 */
#include "app/DebugCommands.h"

#include "app/AppDelegate.h"
#include "app/CallProbe.h"
#include "app/DebugReports.h"
#include "app/DebugShots.h"
#include "core/DecimalText.h"
#include "core/GeometryText.h"
#include "core/Log.h"
#include "core/ReleaseNotes.h"
#include "core/SettingsPane.h"
#include "model/FaceIDChecklist.h"
#include "model/NotchViewModel.h"
#include "model/OnboardingFlow.h"
#include "model/UpdateFlow.h"
#include "platform/Platform.h"
#include "platform/SecretStore.h"
#include "services/BatteryMonitor.h"
#include "services/CallController.h"
#include "services/CircleSearchController.h"
#include "services/FaceRecogniser.h"
#include "services/HelperManager.h"
#include "services/Permission.h"
#include "services/PermissionCenter.h"
#include "services/Settings.h"
#include "services/VolumeWatcher.h"
#include "window/LockScreenNotch.h"
#include "window/NotchPanelWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

namespace DebugCommands {
namespace {

// Ten minutes, in seconds. The music, volume and battery peeks share it.
constexpr double kPeekSeconds = 600;
// One hour, in seconds, for the tutorial peek alone.
constexpr double kTutorialPeekSeconds = 3600;
constexpr float kPeekVolumeLevel = 0.62f;
// One sixteenth, so sixteen steps span the range from 0 to 1. The value is exact in binary, so the
// step itself brings in no rounding error.
constexpr float kVolumeStep = 0.0625f;

// Three decimals, so that a single step of 0.0625 shows in the before and after values. A missing
// level prints as "nil", which keeps it apart from a real 0.000.
QString volumeText(std::optional<float> level)
{
    return level ? DecimalText::fixed(double(*level), 3) : QStringLiteral("nil");
}

// The tour's commands run only while this build has the tour's views.
bool tourBuilt(const QString &command)
{
    // The log line below is the caller's only sign that nothing ran, so callers must return at
    // once on false and leave the flow and the settings alone.
    if (OnboardingFlow::shared().areViewsAvailable())
        return true;
    Log::info(QStringLiteral("%1 is not built yet in this version").arg(command));
    return false;
}

// Starts the tour at a stored step code. The step travels through the settings, because begin()
// takes no step, so it must be written before begin() is called. The check comes first, so a build
// without the tour's views keeps its stored step.
void beginTourAt(NotchViewModel &first, int storedStep, const char *command)
{
    if (!tourBuilt(QString::fromLatin1(command)))
        return;
    Settings::shared().setOnboardingStep(storedStep);
    OnboardingFlow::shared().begin(first);
}

// Derives the number of lessons from the code of the step after them, so the rows need no change
// when a lesson is added. If widgets is stored as 5, lessons hold the codes 1 to 4 and the result
// is 4.
int lessonCount()
{
    // The stored codes run hello 0, lessons 1…N, then widgets, permissions, done.
    return OnboardingFlow::Step::of(OnboardingFlow::Step::Kind::widgets).stored() - 1;
}

// Wraps the single optional entry in the list the window takes. Without an entry the list is empty
// and the window is still asked for.
void showWelcome(AppDelegate &delegate, WelcomeMode mode, const std::optional<ReleaseNotesEntry> &entry)
{
    delegate.showWelcomeWindow(mode, entry ? QList<ReleaseNotesEntry> {*entry} : QList<ReleaseNotesEntry> {});
}

// Writes one log entry for each line. It is also handed over as the callback of netTest and
// sportsDetail, whose lines arrive after the command has returned, so it must not depend on
// anything the row holds.
void logLines(const QStringList &lines)
{
    for (const QString &line : lines)
        Log::raw(line);
}

// The platform's real store, not a test double: the reports that take it work on the user's own
// store.
SecretStore &secretStore()
{
    return Platform::shared().get<SecretStore>();
}

// Counts the panels Qt still lists as top-level widgets, without asking the window set. The
// "screens" report prints this beside the set's own count, so a panel that outlives its controller
// shows up as a difference between the two.
int notchPanelWindows()
{
    int count = 0;
    for (const QWidget *widget : QApplication::topLevelWidgets())
        count += qobject_cast<const NotchPanelWindow *>(widget) ? 1 : 0;
    return count;
}

using CircleSearchState = CircleSearchController::State;

// Linux desktops keep their desktop picture in no one common place, so the preview keeps the
// thumbnail the controller has (none at first) instead of a picture of it.
void previewCircleSearch(const CircleSearchState &state)
{
    CircleSearchController::shared().preview(state);
}

// Order matters, as the first match wins: a prefix row hides later rows that begin with its text,
// and a second row with the same command never runs. No exact command here starts with
// "permission-grant-" or "settings-pane-". The actions are plain function pointers, so a lambda
// here must capture nothing and get what it needs from its arguments or the shared objects. The
// list is filled during static initialisation, so another file's static initialiser must not rely
// on it.
const QList<Row> s_table = {
    {"open-nook", Match::exact,
        [](AppDelegate &, NotchViewModel &vm, const QString &) { vm.open(NotchTab::nook, true); }},
    {"open-tray", Match::exact,
        [](AppDelegate &, NotchViewModel &vm, const QString &) { vm.open(NotchTab::tray, true); }},
    {"close", Match::exact, [](AppDelegate &, NotchViewModel &vm, const QString &) { vm.close(0); }},
    {"peek-music", Match::exact,
        [](AppDelegate &, NotchViewModel &vm, const QString &) {
            // The activity names just its kind; the track it shows is not part of this call.
            vm.showActivity(LiveActivity::of(LiveActivity::Kind::music), kPeekSeconds);
        }},
    {"peek-volume", Match::exact,
        [](AppDelegate &, NotchViewModel &vm, const QString &) {
            // The level is a constant, not a reading from VolumeWatcher, so the peek starts from
            // the same value whatever the real volume is.
            vm.showActivity(LiveActivity::volume(kPeekVolumeLevel, false), kPeekSeconds);
        }},
    {"peek-hello", Match::exact,
        [](AppDelegate &, NotchViewModel &vm, const QString &) { beginTourAt(vm, 0, "peek-hello"); }},
    {"onboarding", Match::exact,
        [](AppDelegate &, NotchViewModel &vm, const QString &) { beginTourAt(vm, 0, "onboarding"); }},
    {"peek-tutorial", Match::exact,
        [](AppDelegate &, NotchViewModel &vm, const QString &) {
            // This row goes past beginTourAt(), so it has to make the same check itself.
            if (!tourBuilt(QStringLiteral("peek-tutorial")))
                return;
            // Puts the flow on the first lesson directly, without begin(). The step is set before
            // the activity is shown, because the activity says only that it is a tutorial, not
            // which lesson.
            OnboardingFlow::shared().setStep(OnboardingFlow::Step::tutorial(0));
            vm.showActivity(LiveActivity::of(LiveActivity::Kind::tutorial), kTutorialPeekSeconds);
        }},
    {"onboarding-next", Match::exact,
        [](AppDelegate &, NotchViewModel &vm, const QString &) { OnboardingFlow::shared().advance(vm); }},
    {"onboarding-back", Match::exact,
        [](AppDelegate &, NotchViewModel &vm, const QString &) { OnboardingFlow::shared().goBack(vm); }},
    {"peek-call", Match::exact,
        [](AppDelegate &, NotchViewModel &vm, const QString &) {
            // The call has to be in the controller first: the activity below carries its kind and
            // no caller. The fixture is the one "--probe-calls" uses, so both show the same call.
            // "peek-call-clear" removes it.
            CallController::shared().setForRendering(CallProbe::fixture());
            vm.showActivity(LiveActivity::of(LiveActivity::Kind::call), 0);
        }},
    {"peek-call-clear", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) {
            // An empty optional stands for no call, which is also what "call-status" then prints
            // as incoming=none.
            CallController::shared().setForRendering(std::nullopt);
        }},
    {"peek-update", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) {
            // The update rows set a fixed state in UpdateFlow and do not call showActivity()
            // themselves, unlike the music, volume and call peeks. The version and the notes are
            // sample text, and "peek-update-clear" ends the preview.
            UpdateFlow::shared().setForRendering(UpdateFlow::State::available(QStringLiteral("1.1"),
                {QStringLiteral("Incoming calls drop into the notch, with Answer and Decline on them."),
                    QStringLiteral("First run is a setup: pick your widgets, then only the permissions they need."),
                    QStringLiteral("The volume bar no longer hides behind the hardware.")},
                6120000));
        }},
    {"peek-update-downloading", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) {
            UpdateFlow::shared().setForRendering(UpdateFlow::State::downloading(0.62));
        }},
    {"peek-update-ready", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) {
            UpdateFlow::shared().setForRendering(UpdateFlow::State::readyToInstall(QStringLiteral("1.1")));
        }},
    {"peek-update-uptodate", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) {
            UpdateFlow::shared().setForRendering(UpdateFlow::State::of(UpdateFlow::State::Kind::upToDate));
        }},
    {"peek-update-failed", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) {
            UpdateFlow::shared().setForRendering(
                UpdateFlow::State::failed(QStringLiteral("The update could not be verified.")));
        }},
    {"peek-update-clear", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) {
            // Idle is the state that takes back whichever update preview was set before.
            UpdateFlow::shared().setForRendering(UpdateFlow::State::of(UpdateFlow::State::Kind::idle));
        }},
    {"call-status", Match::exact,
        [](AppDelegate &, NotchViewModel &vm, const QString &) {
            // Built once and used twice, so the log and the written debug report hold the same
            // text even if a call arrives in between.
            const QString report = DebugReports::callStatus(vm);
            Log::info(report);
            AppDelegate::writeDebugReport(report);
        }},
    {"onboarding-widgets", Match::exact,
        [](AppDelegate &, NotchViewModel &vm, const QString &) {
            // The code just past the last lesson. With four lessons, 4 + 1 = 5 is the widgets
            // step.
            beginTourAt(vm, lessonCount() + 1, "onboarding-widgets");
        }},
    {"onboarding-done", Match::exact,
        [](AppDelegate &, NotchViewModel &vm, const QString &) {
            // Two codes past widgets, with permissions between them. With four lessons, 4 + 3 = 7
            // is the done step.
            beginTourAt(vm, lessonCount() + 3, "onboarding-done");
        }},
    {"keychain-move-retry", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) { Log::raw(DebugReports::keychainMoveRetry()); }},
    {"keychain-status", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) {
            logLines(DebugReports::keychainStatus(secretStore()));
        }},
    {"localstore-test", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) {
            // Writes to the real secret store and to the local store, under a service and item
            // name of its own, and removes both entries before it returns.
            Log::raw(DebugReports::localStoreTest(secretStore()));
        }},
    {"permission-grant-", Match::prefix,
        [](AppDelegate &, NotchViewModel &, const QString &rest) {
            // Only the fixed identifiers; any other text names nothing.
            const std::optional<Permission> permission = permissionFromString(rest);
            if (!permission)
                return;
            // Logs the name of the parsed permission rather than the text that came in, and does
            // so before the grant is asked for, so the log shows the attempt whatever comes of it.
            Log::info(QStringLiteral("granting %1").arg(toString(*permission)));
            PermissionCenter::shared().grant(*permission);
        }},
    {"onboarding-status", Match::exact,
        [](AppDelegate &, NotchViewModel &vm, const QString &) { Log::raw(DebugReports::onboardingStatus(vm)); }},
    {"media", Match::exact, [](AppDelegate &, NotchViewModel &, const QString &) { Log::raw(DebugReports::media()); }},
    {"face", Match::exact, [](AppDelegate &, NotchViewModel &, const QString &) { DebugReports::face(Log::raw); }},
    {"volume-up", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) {
            VolumeWatcher &volume = VolumeWatcher::shared();
            // Read before the change and again right after it, so the log line shows what the step
            // did. Either reading can be "nil".
            const QString before = volumeText(volume.currentVolume());
            volume.adjust(kVolumeStep);
            const QString after = volumeText(volume.currentVolume());
            Log::info(QStringLiteral("volume-up before=%1 after=%2").arg(before, after));
        }},
    {"volume-down", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) { VolumeWatcher::shared().adjust(-kVolumeStep); }},
    {"hud-status", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) { DebugReports::hudStatus(Log::raw); }},
    {"geo", Match::exact,
        [](AppDelegate &, NotchViewModel &vm, const QString &) {
            // Qt gives a null primary screen when no screen is connected; the report then has no
            // lines and nothing is logged.
            logLines(DebugReports::geo(vm, QGuiApplication::primaryScreen()));
        }},
    {"screens", Match::exact,
        [](AppDelegate &delegate, NotchViewModel &, const QString &) {
            // Passes two independent counts: the set's controllers, and the panel widgets that are
            // really alive.
            logLines(DebugReports::screens(delegate.windows(), notchPanelWindows()));
        }},
    {"helper-reset", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) { HelperManager::reregister(); }},
    {"permissions", Match::exact,
        [](AppDelegate &delegate, NotchViewModel &, const QString &) {
            delegate.showPermissionsChecklist();
            // Comes before the report, because the report prints the statuses the centre holds and
            // makes no check of its own.
            PermissionCenter::shared().refresh();
            Log::raw(DebugReports::permissions());
        }},
    {"net-test", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) { DebugReports::netTest(logLines); }},
    {"sports-status", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) { logLines(DebugReports::sportsStatus()); }},
    {"sports-detail", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) { DebugReports::sportsDetail(logLines); }},
    {"stocks-status", Match::exact,
        [](AppDelegate &, NotchViewModel &vm, const QString &) { logLines(DebugReports::stocksStatus(vm)); }},
    {"clipboard-status", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) { Log::raw(DebugReports::clipboardStatus()); }},
    {"weather-status", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) { Log::raw(DebugReports::weatherStatus()); }},
    {"bluetooth-status", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) { logLines(DebugReports::bluetoothStatus()); }},
    {"rebuild", Match::exact,
        [](AppDelegate &delegate, NotchViewModel &, const QString &) { delegate.rebuildWindows(); }},
    {"hover-begin", Match::exact, [](AppDelegate &, NotchViewModel &vm, const QString &) { vm.beginArtworkPreview(); }},
    {"hover-end", Match::exact, [](AppDelegate &, NotchViewModel &vm, const QString &) { vm.endArtworkPreview(); }},
    {"preview-status", Match::exact,
        [](AppDelegate &, NotchViewModel &vm, const QString &) { Log::raw(DebugReports::previewStatus(vm)); }},
    {"battery", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) { Log::raw(DebugReports::battery()); }},
    {"peek-battery", Match::exact,
        [](AppDelegate &, NotchViewModel &vm, const QString &) {
            // Takes what the monitor holds now, without a refresh. The "battery" command does
            // refresh, so running it first brings the peek up to date.
            const BatteryMonitor &battery = BatteryMonitor::shared();
            vm.showActivity(LiveActivity::battery(battery.percentage(), battery.isCharging()), kPeekSeconds);
        }},
    {"glass-on", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) { Settings::shared().setLiquidGlass(true); }},
    {"glass-off", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) { Settings::shared().setLiquidGlass(false); }},
    {"tree", Match::exact,
        [](AppDelegate &delegate, NotchViewModel &, const QString &) {
            // Index 0 is the first panel. An empty tree is logged as "no panel", so the command
            // always leaves an answer.
            const QString tree = delegate.windows().viewTree(0);
            Log::info(QStringLiteral("view tree\n%1").arg(tree.isEmpty() ? QStringLiteral("no panel") : tree));
        }},
    {"focus", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) {
            // Which control has the keyboard: its class, where it is on the screen and its help.
            const QWidget *focused = QApplication::focusWidget();
            // Null when no widget of this application has the keyboard, for instance while another
            // program is active.
            if (!focused) {
                Log::info(QStringLiteral("focus: none"));
                return;
            }
            // The widget's own origin is mapped to the screen and joined with its size, since its
            // geometry alone would be relative to its parent. The three texts go into one arg()
            // call, so a "%1" in a tooltip stays as it is.
            Log::info(QStringLiteral("focus: %1 %2 %3")
                          .arg(QString::fromLatin1(focused->metaObject()->className()),
                              GeometryText::rect(QRect(focused->mapToGlobal(QPoint(0, 0)), focused->size())),
                              focused->toolTip()));
        }},
    {"layout", Match::exact,
        [](AppDelegate &delegate, NotchViewModel &, const QString &) {
            // The closing line marks where this report of many lines ends in the log.
            Log::info(QStringLiteral("layout\n%1\nend of layout").arg(delegate.windows().layoutReport(0)));
        }},
    {"request-screen-recording", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) {
            // The centre's own check: granted on X11, where any client may read the screen.
            PermissionCenter &centre = PermissionCenter::shared();
            // The status is read straight after the request, while the user may still be deciding.
            // That is why the log says "not yet" and not that it was refused.
            centre.request(Permission::ScreenRecording);
            const bool granted = centre.status(Permission::ScreenRecording).isGranted();
            Log::info(QStringLiteral("screen recording request -> %1")
                          .arg(granted ? QStringLiteral("granted") : QStringLiteral("not yet")));
        }},
    {"screenshot", Match::exact,
        [](AppDelegate &delegate, NotchViewModel &, const QString &) {
            // The screen is found from the centre of the first panel, not taken as the primary
            // one, so the picture shows the screen the notch is on. Without a frame nothing is
            // captured.
            const std::optional<QRectF> frame = delegate.windows().screenFrame(0);
            if (frame)
                DebugShots::captureTopStrip(QGuiApplication::screenAt(frame->center().toPoint()));
        }},
    // A circle search starts nothing from here.
    {"circle-search", Match::exact, [](AppDelegate &, NotchViewModel &, const QString &) {}},
    {"circle-search-loading", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) {
            previewCircleSearch(CircleSearchState::of(CircleSearchState::Kind::thinking));
        }},
    {"circle-search-result", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) {
            previewCircleSearch(CircleSearchState::sampleResult(false));
        }},
    {"circle-search-searching", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) {
            previewCircleSearch(CircleSearchState::sampleSearching());
        }},
    {"circle-search-sources", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) {
            previewCircleSearch(CircleSearchState::sampleResult(true));
        }},
    {"circle-search-idle", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) { CircleSearchController::shared().cancel(); }},
    {"circle-search-status", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) { Log::raw(DebugReports::circleSearchStatus()); }},
    {"welcome", Match::exact,
        [](AppDelegate &delegate, NotchViewModel &, const QString &) {
            // first() must not be called on an empty list, hence the test below; with no notes the
            // welcome window gets an empty list.
            const QList<ReleaseNotesEntry> all = ReleaseNotes::all();
            showWelcome(delegate, WelcomeMode::onboarding,
                all.isEmpty() ? std::nullopt : std::optional<ReleaseNotesEntry>(all.first()));
        }},
    {"whats-new", Match::exact,
        [](AppDelegate &delegate, NotchViewModel &, const QString &) {
            showWelcome(delegate, WelcomeMode::update, ReleaseNotes::latest());
        }},
    {"whats-new-since", Match::exact,
        [](AppDelegate &delegate, NotchViewModel &, const QString &) {
            // The row reads the last seen version and does not write it.
            const QString lastSeen = Settings::shared().lastSeenVersion();
            const QList<ReleaseNotesEntry> entries = ReleaseNotes::since(lastSeen);
            QStringList versions;
            for (const ReleaseNotesEntry &entry : entries)
                versions << entry.version;
            // Logged before the test for entries, so an empty result still leaves a line, with
            // nothing after "entries=".
            Log::info(QStringLiteral("whats-new-since lastSeen=%1 entries=%2")
                          .arg(lastSeen, versions.join(QLatin1Char(','))));
            if (!entries.isEmpty())
                delegate.showWelcomeWindow(WelcomeMode::update, entries);
        }},
    {"settings", Match::exact,
        [](AppDelegate &delegate, NotchViewModel &, const QString &) { delegate.showSettingsWindow(std::nullopt); }},
    {"settings-pane-", Match::prefix,
        [](AppDelegate &delegate, NotchViewModel &, const QString &rest) {
            // An unknown pane name does nothing and opens no window. "settings-pane-" on its own
            // passes an empty name through the same test.
            if (const std::optional<SettingsPane> pane = SettingsPane::fromRawValue(rest))
                delegate.showSettingsWindow(*pane);
        }},
    {"settings-shot", Match::exact,
        [](AppDelegate &delegate, NotchViewModel &, const QString &) {
            // Opened first, so that there is a window to capture. The pointer is still tested
            // before use.
            delegate.showSettingsWindow(std::nullopt);
            if (QWidget *window = delegate.sideWindows().settingsWindow())
                DebugShots::captureSettings(window);
        }},
    {"settings-layout", Match::exact,
        [](AppDelegate &delegate, NotchViewModel &, const QString &) {
            // Does not open the settings window, unlike "settings-shot" and "settings-tree", so
            // run "settings" before it.
            Log::info(QStringLiteral("settings layout\n%1\nend of settings layout")
                          .arg(DebugShots::settingsLayout(delegate.sideWindows().settingsWindow())));
        }},
    {"settings-tree", Match::exact,
        [](AppDelegate &delegate, NotchViewModel &, const QString &) {
            // Opened first, as the walk needs a live window; if there is still none, that is
            // logged and the row ends.
            delegate.showSettingsWindow(std::nullopt);
            QWidget *window = delegate.sideWindows().settingsWindow();
            if (!window) {
                Log::info(QStringLiteral("no settings window"));
                return;
            }
            // The title bar is the window manager's: the walk starts at the window, which
            // has no insets of its own.
            const QString frame = GeometryText::rect(QRectF(QPointF(0, 0), window->size()));
            // The same rectangle fills both fields, because without a title bar or insets of its
            // own the window's content area is its whole frame.
            Log::info(
                QStringLiteral("settings safeArea=top=0 bottom=0 contentLayoutRect=%1 frame=%2").arg(frame, frame));
            Log::info(QStringLiteral("settings tree\n%1").arg(DebugShots::viewTree(window)));
        }},
    {"faceid-preview", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) { UnlockCoordinator::shared().previewSuccess(); }},
    {"lockscreen-preview", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) { LockScreenNotch::shared().preview(); }},
    {"faceid-checklist", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) {
            logLines(DebugReports::faceIdChecklist(FaceIDChecklist::live()));
        }},
    // A client of the face camera that stays until a matching "camera-off".
    {"camera-on", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) { FaceRecogniser::shared().retain(); }},
    {"camera-off", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) { FaceRecogniser::shared().release(); }},
    {"lockscreen-status", Match::exact,
        [](AppDelegate &, NotchViewModel &, const QString &) { logLines(DebugReports::lockScreenStatus()); }},
};

} // namespace

// A reference to the one table, so rows and their addresses stay valid while the program runs.
const QList<Row> &table()
{
    return s_table;
}

// Goes through the rows in order and compares with case. The pointer leads into the static table,
// so the caller must not delete it and may keep it.
const Row *find(const QString &command)
{
    for (const Row &row : s_table) {
        const QLatin1String text(row.command);
        // An exact row needs the whole text, so "close-now" does not match "close". A prefix row
        // also matches when nothing follows the prefix; its action then gets an empty rest and has
        // to cope with it.
        if (row.match == Match::exact ? command == text : command.startsWith(text))
            return &row;
    }
    return nullptr;
}

// Looks the command up and calls its action on the caller's thread. An unknown command is dropped
// without a log line, while a known one without an action says so.
void run(AppDelegate &delegate, NotchViewModel &first, const QString &command)
{
    const Row *row = find(command);
    if (!row)
        return;
    if (!row->action) {
        Log::info(QStringLiteral("%1 is not built yet in this version").arg(command));
        return;
    }
    // Cuts the prefix off by its length. "settings-pane-" has 14 characters, so "settings-pane-x"
    // leaves "x". The length is counted in bytes, which equals characters as long as the command
    // names stay plain ASCII.
    const QString rest = row->match == Match::prefix ? command.mid(int(qstrlen(row->command))) : QString();
    row->action(delegate, first, rest);
}

} // namespace DebugCommands
