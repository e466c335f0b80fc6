/*
 * Draws a fixed series of pictures of the interface by putting shared controllers and settings
 * into sample states and handing each state to a RenderCanvas. A notch picture takes two inputs: a
 * small function that sets up a fresh view model, and whatever the controllers hold when the
 * canvas draws. State therefore has to be set before the call that draws it, and it stays until
 * something replaces it. Each group of pictures runs in turn over the same singletons, so the
 * order of lines inside a group and of the groups themselves is part of the result. Many groups
 * end by putting a controller back to its sample or idle state for that reason.
 */
#include "app/RenderHarness.h"

#include "app/RenderCanvas.h"

#include "core/Log.h"
#include "core/NookSection.h"
#include "core/ReleaseNotes.h"
#include "core/RenderMode.h"
#include "core/SettingsPane.h"
#include "model/NotchViewModel.h"
#include "model/OnboardingFlow.h"
#include "model/UpdateFlow.h"
#include "platform/LocationProvider.h"
#include "services/BatteryMonitor.h"
#include "services/BluetoothController.h"
#include "services/CalendarController.h"
#include "services/CallController.h"
#include "services/CircleSearchController.h"
#include "services/ClipboardController.h"
#include "services/MediaController.h"
#include "services/MeetingController.h"
#include "services/NotesController.h"
#include "services/PermissionCenter.h"
#include "services/Settings.h"
#include "services/ShortcutsService.h"
#include "services/SportsController.h"
#include "services/StocksController.h"
#include "services/TimerController.h"
#include "services/TodoController.h"
#include "services/TrayController.h"
#include "services/UnlockCoordinator.h"
#include "services/WeatherController.h"
#include "views/faceid/FaceIDCheck.h"
#include "views/faceid/FaceIDSetupView.h"
#include "views/faceid/LockScreenNotchView.h"
#include "views/kit/HelloScriptView.h"
#include "views/kit/Ink.h"
#include "views/kit/Symbol.h"
#include "views/welcome/PermissionsView.h"
#include "views/welcome/WelcomeView.h"

#include <QDir>
#include <QPainter>
#include <cmath>
#include <functional>

namespace RenderHarness {
namespace {

// Needed here only for symbolImage, whose tray icons must be as dense as the picture they land in;
// keep it equal to RenderCanvas::kPictureScale or the icons will be scaled when drawn.
constexpr qreal kPictureScale = 2;
// Every notch shot is drawn for this camera housing.
constexpr NotchGeometry kNotch = RenderCanvas::kNotch;

// Overwrites the switch of each section and remembers nothing. Calling it with false first and
// then switchSections gives a Nook whose content does not depend on the pictures before.
void allSections(bool on)
{
    for (NookSection section : NookSection::allCases())
        Settings::shared().setEnabled(on, section);
}

// Touches only the sections named, in the order given; the rest keep what earlier pictures left.
// To show an exact set of widgets, clear with allSections(false) first.
void switchSections(std::initializer_list<std::pair<NookSection, bool>> switches)
{
    for (const auto &[section, on] : switches)
        Settings::shared().setEnabled(on, section);
}

// Has the signature RenderCanvas::notch expects, so it is passed by name as the whole set-up of a
// picture; takeover and meetingOpened build on it.
void opened(NotchViewModel &vm)
{
    vm.setStatus(NotchStatus::opened);
    vm.setTab(NotchTab::nook);
}

// The activity often holds only its kind. What the peek says then has to be in the matching
// controller before the picture is drawn, as with calls, updates and the tour.
void peek(NotchViewModel &vm, const LiveActivity &activity)
{
    vm.setStatus(NotchStatus::peek);
    vm.setActivity(activity);
}

void closed(NotchViewModel &vm)
{
    vm.setStatus(NotchStatus::closed);
}

// Opens the Nook first and lays the dashboard over it, so the view model is in the opened status
// when the takeover arrives. Inside the body the parameter hides the function's own name.
void takeover(NotchViewModel &vm, NotchViewModel::Takeover takeover)
{
    opened(vm);
    vm.openTakeover(takeover);
}

// Renders a named glyph in white on a clear ground, as the icon source given to
// TrayController::applyFixture. An unknown name gives a null image, so callers must be ready for
// one.
QImage symbolImage(const QString &name)
{
    constexpr qreal kPointSize = 34;
    if (!Symbol::glyph(name))
        return {};
    // Rounded up so that the glyph is not cut at the edge: a side of 40.3 points would become 41,
    // and the image 82 × 82 pixels at scale 2.
    const int side = int(std::ceil(Symbol::side(kPointSize)));
    QImage image(side * int(kPictureScale), side * int(kPictureScale), QImage::Format_ARGB32_Premultiplied);
    // Must come before the painter is made: it lets the painting below work in points, so a
    // rectangle of `side` points covers the whole image instead of a quarter of it.
    image.setDevicePixelRatio(kPictureScale);
    // A new QImage holds undefined pixels, so it has to be cleared before a glyph with transparent
    // parts is painted on it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    (void)Symbol::paint(painter, name, QRectF(0, 0, side, side), kPointSize, Qt::white);
    return image;
}

// Sets the baseline that the first groups rely on without naming it. A picture that sets no
// sections of its own, such as "nook", shows what is chosen here.
void startState()
{
    RenderMode::isActive = true;
    // Has to precede the setters below and those in the later groups, as they go through the real
    // Settings object and would otherwise be stored as the user's own choices.
    Settings::setPersistenceSuspended(true);
    MediaController::shared().applyFixture();
    CalendarController::shared().applyFixture();
    Settings &settings = Settings::shared();
    settings.setShowShortcuts(true);
    settings.setShowCalendar(false);
    settings.setShowTodo(false);
    settings.setLiquidGlass(false);
    TodoController::shared().setItems({});
}

void closedStripAndPeeks(const RenderCanvas &h)
{
    h.notch(QStringLiteral("closed"), closed);
    h.notch(QStringLiteral("closed-hover"), [](NotchViewModel &vm) {
        closed(vm);
        vm.setHovering(true);
    });
    h.notch(QStringLiteral("peek-music"),
        [](NotchViewModel &vm) { peek(vm, LiveActivity::of(LiveActivity::Kind::music)); });
    // Volume and battery peeks carry their values in the activity itself, so no controller needs
    // preparing for these two.
    h.notch(QStringLiteral("peek-volume"), [](NotchViewModel &vm) { peek(vm, LiveActivity::volume(0.62f, false)); });
    h.notch(QStringLiteral("peek-battery"), [](NotchViewModel &vm) { peek(vm, LiveActivity::battery(55, true)); });
    // The call activity names only its kind, so the caller is placed in CallController before each
    // picture. The two calls cover a named caller with a number and an unknown one without.
    CallController &calls = CallController::shared();
    calls.setForRendering(IncomingCall {QStringLiteral("fixture"), QStringLiteral("Tamsin Oduya"),
        QStringLiteral("+44 7700 900123"), QStringLiteral("Phone"), false});
    h.notch(
        QStringLiteral("peek-call"), [](NotchViewModel &vm) { peek(vm, LiveActivity::of(LiveActivity::Kind::call)); });
    calls.setForRendering(IncomingCall {
        QStringLiteral("video"), QStringLiteral("Unknown caller"), std::nullopt, QStringLiteral("Video call"), true});
    h.notch(QStringLiteral("peek-call-video"),
        [](NotchViewModel &vm) { peek(vm, LiveActivity::of(LiveActivity::Kind::call)); });
    // Takes the sample call away again, so that no later picture is drawn with a call still
    // ringing.
    calls.setForRendering(std::nullopt);
}

// Pairs each picture name with an update state and draws them all through one loop. The set-up
// function is the same every time; only the state held by UpdateFlow differs.
void updatePeeks(const RenderCanvas &h)
{
    using State = UpdateFlow::State;
    const QStringList notes {
        QStringLiteral("Incoming calls drop into the notch, with Answer and Decline on them."),
        QStringLiteral("First run is a setup: pick your widgets, then only the permissions they need."),
        QStringLiteral("The volume bar no longer hides behind the hardware."),
    };
    // A new update state is pictured by adding a row. The last row has neither notes nor the
    // optional third value, which covers the peek with its least content.
    const QList<std::pair<const char *, State>> states {
        {"peek-update", State::available(QStringLiteral("1.1"), notes, 6'120'000)},
        {"peek-update-downloading", State::downloading(0.62)},
        {"peek-update-ready", State::readyToInstall(QStringLiteral("1.1"))},
        {"peek-update-failed",
            State::failed(QStringLiteral("The update could not be verified against Quillbeam's key."))},
        {"peek-update-uptodate", State::of(State::Kind::upToDate)},
        {"peek-update-no-notes", State::available(QStringLiteral("1.1"), {}, std::nullopt)},
    };
    for (const auto &[name, state] : states) {
        // Set before drawing, inside the loop: the function passed to notch captures nothing and
        // cannot carry the state itself.
        UpdateFlow::shared().setForRendering(state);
        h.notch(
            QLatin1String(name), [](NotchViewModel &vm) { peek(vm, LiveActivity::of(LiveActivity::Kind::update)); });
    }
    UpdateFlow::shared().setForRendering(State::of(State::Kind::idle));
}

void closedAccessories(const RenderCanvas &h)
{
    MediaController &media = MediaController::shared();
    // The music sample is replaced for the battery picture only; applyFixture below brings the
    // usual one back before the Face ID pictures.
    media.applyPreview(MediaController::fixtureTrack(), MediaController::fixtureArtwork(300, 300), false, 0);
    BatteryMonitor::shared().forceStateForRendering(100, true, true);
    h.notch(QStringLiteral("closed-battery-pill"), [](NotchViewModel &vm) {
        closed(vm);
        vm.setChargingGlimpseForRendering(true);
    });
    // Leaves a fixed reading with both flags off, so the charging state of this one picture does
    // not reach the pictures after it.
    BatteryMonitor::shared().forceStateForRendering(100, false, false);
    media.applyFixture();

    UnlockCoordinator &unlock = UnlockCoordinator::shared();
    // Both Face ID pictures are of the success phase and differ only in the beat, so the beat has
    // to be changed between them.
    unlock.setSuccessBeat(UnlockCoordinator::SuccessBeat::scanning);
    unlock.setPhase(UnlockCoordinator::Phase::success);
    h.notch(QStringLiteral("closed-faceid-scanning"), closed);
    unlock.setSuccessBeat(UnlockCoordinator::SuccessBeat::recognised);
    unlock.setPhase(UnlockCoordinator::Phase::success);
    h.notch(QStringLiteral("closed-faceid-recognised"), closed);
    // Ends the unlock, as the success phase would otherwise still hold when the next closed strip
    // is drawn.
    unlock.setPhase(UnlockCoordinator::Phase::idle);
}

// Pictures single widgets without a notch view model. Each widget is created with new and handed
// to standalone, which takes ownership, so nothing here may delete or reuse one after the call.
void standaloneGlyphs(const RenderCanvas &h)
{
    const QColor ink = Ink::glass ? Ink::primary() : QColor(Qt::white);
    const QColor dark = QColor::fromRgbF(0.07f, 0.07f, 0.09f);
    constexpr QSize kHelloSize(1000, 400);
    constexpr int kHelloPaddingPt = 40;
    const QList<std::pair<const char *, qreal>> hellos {
        {"hello-script", 1.0}, {"hello-script-mid", 0.55}, {"hello-script-early", 0.22}};
    for (const auto &[name, progress] : hellos) {
        auto *view = new HelloScriptView(progress, ink);
        // Gives the script its margin: 1000 × 400 less 40 on each side is 920 × 320, centred in
        // the frame. Without a size of its own the view would be stretched to fill the whole
        // frame.
        view->resize(kHelloSize - QSize(2 * kHelloPaddingPt, 2 * kHelloPaddingPt));
        h.standalone(QLatin1String(name), kHelloSize, view, dark);
    }

    using S = FaceIDStepStatus;
    const QList<std::pair<const char *, FaceIDChecklist>> setups {
        {"faceid-setup-fresh", {S::pending, S::pending, S::pending, S::pending}},
        {"faceid-setup-granted", {S::done, S::done, S::pending, S::pending}},
        {"faceid-setup-blocked", {S::blocked, S::pending, S::done, S::pending}},
        {"faceid-setup-ready", {S::done, S::done, S::done, S::done}},
    };
    for (const auto &[name, checklist] : setups) {
        auto *view = new FaceIDSetupView(checklist);
        // The view is as large as its frame, so the picture has no margin, and the default
        // transparent ground shows wherever the view does not paint.
        view->resize(FaceIDSetupView::kWidthPt, FaceIDSetupView::kPreviewHeightPt);
        h.standalone(QLatin1String(name), QSize(FaceIDSetupView::kWidthPt, FaceIDSetupView::kPreviewHeightPt), view);
    }

    constexpr qreal kCheckSizePt = 72;
    constexpr int kCheckSpacingPt = 20;
    // Holds the checks side by side so that one picture shows the animation in steps. They are its
    // children and are freed along with it once standalone has taken it over.
    auto *row = new QWidget;
    int x = 0;
    int rowHeight = 0;
    for (double progress : {0.0, 0.2, 0.35, 0.5, 0.65, 0.8, 1.0}) {
        auto *check = new FaceIDCheck(kCheckSizePt, progress, row);
        const QSize size = check->sizeHint();
        // There is no layout, so each check is placed by hand at the size it asks for, which may
        // be larger than kCheckSizePt.
        check->setGeometry(x, 0, size.width(), size.height());
        x += size.width() + kCheckSpacingPt;
        rowHeight = qMax(rowHeight, size.height());
    }
    // Drops the gap added after the last check. Were each check 72 wide, x would end at 7 × 92 =
    // 644, the row would be 624 wide and the picture 664.
    row->resize(x - kCheckSpacingPt, rowHeight);
    // The picture holds every frame whole, glow included, with a spacing's margin round it.
    h.standalone(QStringLiteral("faceid-check-sequence"), row->size() + QSize(2 * kCheckSpacingPt, 2 * kCheckSpacingPt),
        row, QColor(Qt::black));

    for (const auto &[name, recognised] :
        {std::pair {"lockscreen-faceid", false}, std::pair {"lockscreen-faceid-recognised", true}}) {
        // The view is not resized, so it fills the frame. Passing no colour asks for the gradient
        // ground; leaving the argument out would give a transparent one.
        h.standalone(QLatin1String(name), QSize(378, 77), new LockScreenNotchView(kNotch, recognised), std::nullopt);
    }
}

// Pictures the tour step by step. Every picture is the same hello peek, and the step shown is the
// one set in OnboardingFlow just before it.
void onboarding(const RenderCanvas &h)
{
    PermissionCenter &center = PermissionCenter::shared();
    // Stays on for the rest of the run, so the permissions page in windows() also works from
    // sample statuses.
    center.setFixture(true);
    center.setStatuses(PermissionCenter::fixtureStatuses());
    using Step = OnboardingFlow::Step;
    QList<std::pair<QString, Step>> steps {{QStringLiteral("onboarding-hello"), Step::of(Step::Kind::hello)}};
    // Follows the list of lessons, so an added lesson gets its picture without a change here.
    // Names count from 0: three lessons would give onboarding-tutorial-0 to onboarding-tutorial-2.
    for (int lesson = 0; lesson < OnboardingFlow::lessons().size(); ++lesson)
        steps.append({QStringLiteral("onboarding-tutorial-%1").arg(lesson), Step::tutorial(lesson)});
    steps.append({QStringLiteral("onboarding-widgets"), Step::of(Step::Kind::widgets)});
    steps.append({QStringLiteral("onboarding-permissions"), Step::of(Step::Kind::permissions)});
    steps.append({QStringLiteral("onboarding-done"), Step::of(Step::Kind::done)});
    for (const auto &[name, step] : steps) {
        OnboardingFlow::shared().setStepForRendering(step);
        h.notch(name, [](NotchViewModel &vm) { peek(vm, LiveActivity::of(LiveActivity::Kind::hello)); });
    }
    OnboardingFlow::shared().setStepForRendering(Step::of(Step::Kind::hello));
}

// Works through the opened panel with different widgets. Switches, heights and sample data carry
// over from one picture to the next, so a picture added in the middle must undo what it changes.
void openedPanel(const RenderCanvas &h)
{
    Settings &settings = Settings::shared();
    h.notch(QStringLiteral("peek-snap"), [](NotchViewModel &vm) {
        peek(vm, LiveActivity::of(LiveActivity::Kind::windowSnap));
        // The highlighted zone starts at the left edge with half the width and the full height,
        // which is the left half of the split screen.
        vm.setSnapHighlight(
            SnapZoneRef {SnapTemplate::splitScreen, SnapZone {QStringLiteral("l"), QRectF(0, 0, 0.5, 1)}});
    });
    h.notch(QStringLiteral("nook"), opened);
    // Kept for two uses: it is put back after the shortest Nook and again after the taller one for
    // the shortcut states.
    const double height = settings.nookHeight();
    settings.setNookHeight(110);
    h.notch(QStringLiteral("nook-shortest"), opened);
    settings.setNookHeight(height);
    TrayController::shared().applyFixture(symbolImage);
    h.notch(QStringLiteral("tray"), [](NotchViewModel &vm) {
        vm.setStatus(NotchStatus::opened);
        vm.setTab(NotchTab::tray);
    });
    // Passes its own file names in place of the default ones, to show how long names with and
    // without spaces fit; the call after the picture restores the defaults.
    TrayController::shared().applyFixture(symbolImage,
        {QStringLiteral("note-0199.txt"), QStringLiteral("quarterly report for the board.pdf"),
            QStringLiteral("IMG_20261214_093512_HDR.jpeg")});
    h.notch(QStringLiteral("tray-long-names"), [](NotchViewModel &vm) {
        vm.setStatus(NotchStatus::opened);
        vm.setTab(NotchTab::tray);
    });
    TrayController::shared().applyFixture(symbolImage);

    switchSections({{NookSection::shortcuts, true}, {NookSection::calendar, false}});
    settings.setShortcutNames({});
    h.notch(QStringLiteral("nook-shortcuts"), opened);

    const QStringList shortcuts {QStringLiteral("Start Focus"), QStringLiteral("Send to Kindle"),
        QStringLiteral("Morning Brief"), QStringLiteral("Tidy Desktop")};
    // Run states are looked up by name. "Start Focus" has no entry, so the four shortcuts cover no
    // state, running, succeeded and failed.
    ShortcutsService::shared().setForRendering(shortcuts,
        {{QStringLiteral("Send to Kindle"), ShortcutRunState::running()},
            {QStringLiteral("Morning Brief"), ShortcutRunState::succeeded()},
            {QStringLiteral("Tidy Desktop"), ShortcutRunState::failed(QStringLiteral("Couldn’t find shortcut"))}});
    // Saves the list as the lines above left it, so that the pinned names of this one picture can
    // be removed afterwards.
    const QStringList names = settings.shortcutNames();
    // "Old Name" is pinned but no longer exists.
    settings.setShortcutNames(shortcuts + QStringList {QStringLiteral("Old Name")});
    settings.setCells(6, NookSection::shortcuts);
    settings.setNookHeight(220);
    h.notch(QStringLiteral("nook-shortcuts-states"), opened);
    settings.setNookHeight(height);
    settings.setShortcutNames(names);

    switchSections({{NookSection::calendar, true}, {NookSection::shortcuts, false}});
    h.notch(QStringLiteral("clip-check"), [](NotchViewModel &vm) {
        peek(vm, LiveActivity::of(LiveActivity::Kind::music));
        vm.setTab(NotchTab::nook);
    });
    switchSections({{NookSection::calendar, false}, {NookSection::shortcuts, true}, {NookSection::todo, true}});
    h.notch(QStringLiteral("nook-four"), opened);

    // Clears what the earlier pictures left on, so that this one holds exactly the four widgets
    // switched on next.
    allSections(false);
    switchSections({{NookSection::calendar, true}, {NookSection::todo, true}, {NookSection::clipboard, true},
        {NookSection::timer, true}});
    TodoController::shared().setItems(TodoController::fixtureItems());
    ClipboardController::shared().setEntries(ClipboardController::fixtureEntries());
    h.notch(QStringLiteral("nook-productivity"), opened);
    // One running timer serves both the opened and the closed picture, so the reset must stay
    // after the two.
    TimerController::shared().start(1500, QStringLiteral("focus"));
    h.notch(QStringLiteral("nook-timer-running"), opened);
    h.notch(QStringLiteral("closed-timer"), closed);
    TimerController::shared().reset();
    TodoController::shared().setItems({});
    ClipboardController::shared().setEntries({});

    switchSections({{NookSection::calendar, false}, {NookSection::shortcuts, true}, {NookSection::todo, true},
        {NookSection::clipboard, false}, {NookSection::timer, false}, {NookSection::music, true},
        {NookSection::mirror, true}});
    switchSections({{NookSection::calendar, false}, {NookSection::shortcuts, false}, {NookSection::mirror, false},
        {NookSection::notes, true}, {NookSection::timer, true}});
    NotesController::shared().setText(QStringLiteral("Ring the framer back about the print"));
    h.notch(QStringLiteral("nook-notes-timer"), opened);

    // From here the sections are set afresh: none, the mirror alone, music with the mirror, and
    // later all of them.
    allSections(false);
    h.notch(QStringLiteral("nook-empty"), opened);
    switchSections({{NookSection::mirror, true}});
    h.notch(QStringLiteral("nook-one-widget"), opened);
    allSections(false);
    switchSections({{NookSection::music, true}, {NookSection::mirror, true}});
    h.notch(QStringLiteral("nook-music-mirror"), opened);
    // Changes only the artwork; the widgets are still music and mirror, so this picture can be
    // compared directly with the one before.
    MediaController::shared().applyWideFixture();
    h.notch(QStringLiteral("nook-wide-art"), opened);
    MediaController::shared().applyFixture();
    allSections(true);
    h.notch(QStringLiteral("nook-full"), opened);

    allSections(false);
    switchSections({{NookSection::music, true}, {NookSection::bluetooth, true}});
    BluetoothController &bluetooth = BluetoothController::shared();
    // Two pictures come from here: switched on with devices, then off with none. Bluetooth is left
    // on with an empty device list.
    bluetooth.setStateForRendering(true, BluetoothController::fixtureDevices());
    h.notch(QStringLiteral("nook-bluetooth"), opened);
    bluetooth.setStateForRendering(false, {});
    h.notch(QStringLiteral("nook-bluetooth-off"), opened);
    bluetooth.setStateForRendering(true, {});
}

// Steps the search through its states with only the AI section on, then shows it among all
// sections. Each preview must come before its picture, as the set-up function is just `opened`.
void circleSearch(const RenderCanvas &h)
{
    using State = CircleSearchController::State;
    CircleSearchController &search = CircleSearchController::shared();
    allSections(false);
    Settings::shared().setEnabled(true, NookSection::ai);
    search.preview(State::of(State::Kind::thinking), MediaController::fixtureArtwork(300, 300));
    h.notch(QStringLiteral("circle-search-loading"), opened);
    search.preview(State::sampleResult(true));
    h.notch(QStringLiteral("circle-search-sources"), opened);
    search.preview(State::sampleSearching());
    h.notch(QStringLiteral("circle-search-searching"), opened);
    search.preview(State::sampleResult(false));
    h.notch(QStringLiteral("circle-search-result"), opened);
    // The result state from the picture above is still in place; only the widgets around it
    // change. The failed state below is drawn among all sections too.
    allSections(true);
    h.notch(QStringLiteral("circle-search-full-nook"), opened);
    search.preview(State::failed(
        QString::fromUtf8(CircleSearchController::kNoCapture), CircleSearchController::Recovery::grantScreenRecording));
    h.notch(QStringLiteral("circle-search-failed"), opened);
    search.preview(State::of(State::Kind::idle));
}

// The meetings card in the opened Nook: its switch is stored but the Nook never lists it.
void meetingOpened(NotchViewModel &vm)
{
    vm.setSectionsForRendering(QList {NookSection(NookSection::meeting)});
    opened(vm);
}

// Follows a meeting in its natural order: consent, idle, recording, finished without a summary,
// then with one.
void meetings(const RenderCanvas &h)
{
    using State = MeetingController::State;
    Settings &settings = Settings::shared();
    MeetingController &meeting = MeetingController::shared();
    allSections(false);
    settings.setEnabled(true, NookSection::meeting);
    // Must be false for the consent picture and true for all that follow it.
    settings.setMeetingConsentAcknowledged(false);
    h.notch(QStringLiteral("meeting-consent"), meetingOpened);
    settings.setMeetingConsentAcknowledged(true);
    // Hands the last session back unchanged, so that only the state and the number beside it are
    // replaced.
    meeting.setStateForRendering(State::idle(), 0, meeting.lastSession());
    meeting.transcriber().preview({});
    h.notch(QStringLiteral("meeting-idle"), meetingOpened);
    meeting.setStateForRendering(State::recording(), 754, meeting.lastSession());
    // The last line breaks off in mid-sentence, so the picture also shows speech that is still
    // going on.
    meeting.transcriber().preview({QStringLiteral("So the migration is blocked on the schema change landing first."),
        QStringLiteral("I can have that up for review tomorrow morning."),
        QStringLiteral("Then we ship Thursday, assuming")});
    h.notch(QStringLiteral("meeting-recording"), meetingOpened);
    h.notch(QStringLiteral("meeting-recording-closed"), closed);
    meeting.setStateForRendering(State::idle(), 0, MeetingController::fixtureSession(std::nullopt));
    meeting.transcriber().preview({});
    h.notch(QStringLiteral("meeting-finished"), meetingOpened);
    // The empty strings become blank lines between the parts when the list is joined with line
    // breaks.
    const QString summary = QStringList {
        QStringLiteral("The team agreed the database migration goes out behind the schema change."),
        QString(),
        QStringLiteral("Decisions"),
        QStringLiteral("• Ship Thursday if staging holds."),
        QString(),
        QStringLiteral("Actions"),
        QStringLiteral("• Schema change up for review tomorrow morning."),
    }.join(QLatin1Char('\n'));
    meeting.setStateForRendering(State::idle(), 0, MeetingController::fixtureSession(summary));
    h.notch(QStringLiteral("meeting-summary"), meetingOpened);
}

// Pictures the sports, stocks, music and weather dashboards, along with the closed strips and the
// forms without artwork that need the same sample data.
void dashboards(const RenderCanvas &h)
{
    Settings &settings = Settings::shared();
    MediaController &media = MediaController::shared();
    SportsController &sports = SportsController::shared();
    sports.applyFixture();
    StocksController::shared().applyFixture();
    settings.setSportsLiveActivity(true);
    settings.setStocksLiveActivity(true);
    allSections(false);
    switchSections({{NookSection::sports, true}, {NookSection::stocks, true}});
    h.notch(QStringLiteral("nook-sports-stocks"), opened);
    for (SportsDashboardSection section : SportsDashboardSections::allCases()) {
        sports.setDashboardSection(section);
        // The raw value is lowered to keep file names uniform: a section called "Compare" would be
        // written as sports-compare.
        h.notch(QStringLiteral("sports-") + SportsDashboardSections::rawValue(section).toLower(),
            [](NotchViewModel &vm) { takeover(vm, NotchViewModel::Takeover::sports); });
    }
    // The loop ends on the last section in the list, so a fixed one is chosen for the pictures
    // that follow.
    sports.setDashboardSection(SportsDashboardSection::compare);
    h.notch(
        QStringLiteral("stocks-dashboard"), [](NotchViewModel &vm) { takeover(vm, NotchViewModel::Takeover::stocks); });
    h.notch(
        QStringLiteral("music-dashboard"), [](NotchViewModel &vm) { takeover(vm, NotchViewModel::Takeover::music); });
    media.applyPreview(MediaController::pausedFixtureTrack(), MediaController::fixtureArtwork(300, 300), false, 62);
    h.notch(QStringLiteral("music-dashboard-paused"),
        [](NotchViewModel &vm) { takeover(vm, NotchViewModel::Takeover::music); });
    media.applyFixture();
    h.notch(QStringLiteral("closed-sports-score"), closed);
    // Sports goes off before the ticker picture, which leaves stocks as the only one of the two
    // still switched on.
    settings.setEnabled(false, NookSection::sports);
    media.applyPreview(MediaController::fixtureTrack(), MediaController::fixtureArtwork(300, 300), false, 0);
    h.notch(QStringLiteral("closed-stock-ticker"), closed);
    settings.setEnabled(false, NookSection::stocks);
    allSections(false);
    settings.setEnabled(true, NookSection::music);
    // A null image stands for missing artwork. The same track is then shown opened, as a peek and
    // closed, before the usual sample returns.
    media.applyPreview(MediaController::artlessFixtureTrack(), QImage(), true, 61);
    h.notch(QStringLiteral("nook-no-artwork"), opened);
    h.notch(QStringLiteral("peek-no-artwork"),
        [](NotchViewModel &vm) { peek(vm, LiveActivity::of(LiveActivity::Kind::music)); });
    h.notch(QStringLiteral("closed-no-artwork"), closed);
    media.applyFixture();

    WeatherController &weather = WeatherController::shared();
    settings.setEnabled(true, NookSection::weather);
    weather.applyPreview(WeatherController::fixtureSnapshot());
    h.notch(QStringLiteral("weather-dashboard"),
        [](NotchViewModel &vm) { takeover(vm, NotchViewModel::Takeover::weather); });
    weather.applyPreviewUnavailable(LocationProvider::denied, std::nullopt);
    h.notch(QStringLiteral("weather-dashboard-unavailable"),
        [](NotchViewModel &vm) { takeover(vm, NotchViewModel::Takeover::weather); });
    weather.applyPreview(WeatherController::fixtureSnapshot());
    settings.setEnabled(false, NookSection::weather);
}

void windows(const RenderCanvas &h)
{
    // Goes through every pane there is; the canvas passes over one whose page is not built, so no
    // check is needed here.
    for (SettingsPane pane : SettingsPane::allCases())
        h.settings(QStringLiteral("settings-") + pane.rawValue(), pane);

    Settings &settings = Settings::shared();
    // The switches are as the earlier groups left them. They are noted so that turning everything
    // on for one picture of the widgets page can be undone.
    QList<std::pair<NookSection, bool>> remembered;
    for (NookSection section : NookSection::allCases())
        remembered.append({section, settings.isEnabled(section)});
    allSections(true);
    h.settings(QStringLiteral("settings-widgets-full"), SettingsPane::widgets);
    for (const auto &[section, on] : remembered)
        settings.setEnabled(on, section);

    // May be empty, and first() or last() on an empty list is not allowed, hence the checks below.
    // With a single entry both welcome pictures show the same notes.
    const QList<ReleaseNotesEntry> notes = ReleaseNotes::all();
    const QSize welcomeSize(WelcomeView::kWidthPt, WelcomeView::kHeightPt);
    h.standalone(QStringLiteral("welcome"), welcomeSize,
        new WelcomeView(
            WelcomeMode::onboarding, notes.isEmpty() ? QList<ReleaseNotesEntry> {} : QList {notes.first()}, [] {},
            WelcomeView::kFooterHeightPt));
    h.standalone(QStringLiteral("whats-new"), welcomeSize,
        new WelcomeView(
            WelcomeMode::update, notes.isEmpty() ? QList<ReleaseNotesEntry> {} : QList {notes.last()}, [] {},
            WelcomeView::kFooterHeightPt));

    PermissionCenter::shared().setStatuses(PermissionCenter::fixtureStatuses());
    h.standalone(QStringLiteral("permissions"), QSize(PermissionsView::kWidthPt, PermissionsView::kHeightPt),
        new PermissionsView(
            PermissionCenter::shared(), [] {}, WelcomeView::kFooterHeightPt));
}

} // namespace

// Runs to the end in one pass and reports no result to the caller; a picture that fails shows up
// only in the log.
void run(const QString &directory)
{
    // Made first, as the flags must hold before any controller or view reads them.
    startState();
    // The folder has to exist before the canvas is made, as the canvas starts its text file there.
    // Missing parent folders are created too, and an existing folder is fine.
    QDir().mkpath(directory);
    const RenderCanvas harness(directory);
    // Each group begins with the state the one before it left. Moving openedPanel behind
    // dashboards, for example, would change "nook", which sets no sections itself.
    closedStripAndPeeks(harness);
    updatePeeks(harness);
    closedAccessories(harness);
    standaloneGlyphs(harness);
    onboarding(harness);
    openedPanel(harness);
    circleSearch(harness);
    meetings(harness);
    dashboards(harness);
    windows(harness);
}

} // namespace RenderHarness
