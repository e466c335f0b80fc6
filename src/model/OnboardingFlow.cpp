/*
 * Moves a notch panel through a tour of hello, lessons, widget picker, permissions and a closing
 * step, and can show the permissions step alone as a standalone checklist. Starting sets the step
 * and flags first, then asks the panel for a peek and drops the running flag if none came up.
 * Later moves publish the new step inside the panel's animated announcement. Each step change is
 * also written to the settings as a number, from which an unfinished tour resumes. Finishing marks
 * the welcome as seen, closes the panel and resets the step only after a delay.
 */
#include "model/OnboardingFlow.h"

#include "core/Log.h"
#include "core/NookSection.h"
#include "core/Publish.h"
#include "core/ReleaseNotes.h"
#include "core/Scheduler.h"
#include "model/NotchViewModel.h"
#include "services/Haptics.h"
#include "services/Permission.h"
#include "services/Settings.h"

#include <QPointer>

namespace {

constexpr int kPickerColumns = 4;
constexpr qreal kPickerRowPt = 46;
constexpr qreal kPickerRowGapPt = 7;

// Stored codes of the steps after the lessons are offsets from this count, so adding or removing a
// lesson changes what an already saved code means.
int lessonCount()
{
    return int(OnboardingFlow::lessons().size());
}

// The permissions each section's widget needs.
QList<Permission> sectionPermissions(NookSection section)
{
    switch (section.value()) {
    case NookSection::music:
        return {Permission::AutomationMusic};
    case NookSection::calendar:
        return {Permission::Calendars};
    case NookSection::shortcuts:
        return {Permission::AutomationShortcuts};
    case NookSection::mirror:
        return {Permission::Camera};
    case NookSection::timer:
        return {Permission::Notifications};
    case NookSection::ai:
        return {Permission::ScreenRecording};
    case NookSection::meeting:
        return {Permission::ScreenRecording, Permission::Speech};
    case NookSection::weather:
        return {Permission::Location};
    case NookSection::bluetooth:
        return {Permission::Bluetooth};
    // These sections need no permission and fall through to the empty list.
    case NookSection::todo:
    case NookSection::notes:
    case NookSection::sports:
    case NookSection::stocks:
    case NookSection::clipboard:
        break;
    }
    return {};
}

} // namespace

// Built on the first call and kept, so the ids stay the same within a run but differ in the next;
// don't save them. The list order is the tour order, because a tutorial step holds an index into
// it.
const QList<OnboardingFlow::Lesson> &OnboardingFlow::lessons()
{
    static const QList<Lesson> list {
        {QUuid::createUuid(), LessonDemo::open, QStringLiteral("It opens when you rest on it"),
            QStringLiteral("Move the pointer to the notch and it opens by itself. Click it, or swipe down, if you "
                           "would rather.")},
        {QUuid::createUuid(), LessonDemo::swipe, QStringLiteral("Swipe sideways for the next track"),
            QStringLiteral("A two-finger swipe left or right over the notch changes what is playing, without "
                           "opening anything.")},
        {QUuid::createUuid(), LessonDemo::drop, QStringLiteral("Drop files on it"),
            QStringLiteral("Drag anything onto the notch and it lands in the Tray, a shelf that holds it until you "
                           "want it back.")},
    };
    return list;
}

// With three lessons the codes are hello 0, lessons 1 to 3, widgets 4, permissions 5 and done 6.
// Keep in line with fromStored, which reverses this.
int OnboardingFlow::Step::stored() const
{
    switch (kind) {
    case Kind::hello:
        return 0;
    case Kind::tutorial:
        return lesson + 1;
    case Kind::widgets:
        return lessonCount() + 1;
    case Kind::permissions:
        return lessonCount() + 2;
    case Kind::done:
        return lessonCount() + 3;
    }
    return 0;
}

// Accepts any number: below 1 gives hello, past the permissions code gives done. With three
// lessons, 2 gives the lesson at index 1 and 9 gives done.
OnboardingFlow::Step OnboardingFlow::Step::fromStored(qint64 code)
{
    if (code < 1)
        return of(Kind::hello);
    if (code <= lessonCount())
        return tutorial(int(code - 1));
    if (code == lessonCount() + 1)
        return of(Kind::widgets);
    if (code == lessonCount() + 2)
        return of(Kind::permissions);
    return of(Kind::done);
}

// The setting is written on every call, whether or not the step differs, and for the standalone
// checklist too.
void OnboardingFlow::setStep(const Step &step)
{
    publish(*this, m_step, step, &OnboardingFlow::stepChanged);
    Settings::shared().setOnboardingStep(step.stored());
}

void OnboardingFlow::setRunning(bool running)
{
    publish(*this, m_isRunning, running, &OnboardingFlow::isRunningChanged);
}

void OnboardingFlow::setStandaloneChecklist(bool standalone)
{
    publish(*this, m_isStandaloneChecklist, standalone, &OnboardingFlow::isStandaloneChecklistChanged);
}

void OnboardingFlow::begin(NotchViewModel &viewModel)
{
    begin(viewModel, Step::fromStored(Settings::shared().onboardingStep()), false, kBeginRetries);
}

void OnboardingFlow::begin(NotchViewModel &viewModel, const Step &step, bool standalone, int retriesLeft)
{
    if (!m_viewsAvailable) {
        Log::trace(QStringLiteral("the first-run tour is not built yet; not started"));
        return;
    }
    // An opened panel drops peeks, so it is closed first and the start is tried again later. With
    // two retries it is closed at most twice; a third attempt that still finds it open gives up.
    if (viewModel.status() == NotchStatus::opened) {
        if (retriesLeft < 1)
            return;
        viewModel.close(0);
        QPointer<NotchViewModel> weak(&viewModel);
        // The step is captured by value because the caller's reference may be gone when the task
        // runs; the panel may be gone too, hence the weak pointer.
        Scheduler::shared().schedule(kRetryDelayMs, [weak, step, standalone, retriesLeft] {
            if (weak)
                OnboardingFlow::shared().begin(*weak, step, standalone, retriesLeft - 1);
        });
        return;
    }
    setStep(step);
    setStandaloneChecklist(standalone);
    setRunning(true);
    viewModel.showActivity(LiveActivity::of(LiveActivity::Kind::hello), kTourPeekSeconds);
    // The peek may have been refused; the step stays stored for the next try.
    if (viewModel.status() != NotchStatus::peek)
        setRunning(false);
}

// True means the tour is running when this returns. A start that must first wait for an opened
// panel to close gives false, though the tour may still begin later.
bool OnboardingFlow::resume(NotchViewModel &viewModel)
{
    if (m_isRunning || m_isStandaloneChecklist || Settings::shared().hasSeenWelcome())
        return false;
    begin(viewModel, Step::fromStored(Settings::shared().onboardingStep()), false, kBeginRetries);
    return m_isRunning;
}

void OnboardingFlow::moveTo(NotchViewModel &viewModel, const Step &step)
{
    // The change runs before announce returns, so capturing the step by reference is fine here.
    viewModel.announce(
        NotchAnimation::springy(kStepSpring.response, kStepSpring.dampingFraction), [this, &step] { setStep(step); });
    Haptics::alignment();
}

void OnboardingFlow::advance(NotchViewModel &viewModel)
{
    switch (m_step.kind) {
    case Step::Kind::hello:
        moveTo(viewModel, Step::tutorial(0));
        return;
    case Step::Kind::tutorial:
        // With three lessons, index 1 leads to index 2, and index 2 leads to the widget picker.
        moveTo(viewModel,
            m_step.lesson + 1 < lessonCount() ? Step::tutorial(m_step.lesson + 1) : Step::of(Step::Kind::widgets));
        return;
    case Step::Kind::widgets:
        moveTo(viewModel, Step::of(Step::Kind::permissions));
        return;
    case Step::Kind::permissions:
        // The standalone checklist has no closing step, so it ends here without opening the nook.
        if (m_isStandaloneChecklist)
            finish(viewModel, false);
        else
            moveTo(viewModel, Step::of(Step::Kind::done));
        return;
    case Step::Kind::done:
        finish(viewModel, true);
        return;
    }
}

void OnboardingFlow::goBack(NotchViewModel &viewModel)
{
    switch (m_step.kind) {
    case Step::Kind::hello:
        return;
    case Step::Kind::tutorial:
        moveTo(viewModel, m_step.lesson > 0 ? Step::tutorial(m_step.lesson - 1) : Step::of(Step::Kind::hello));
        return;
    case Step::Kind::widgets:
        moveTo(viewModel, Step::tutorial(lessonCount() - 1));
        return;
    case Step::Kind::permissions:
        if (!m_isStandaloneChecklist)
            moveTo(viewModel, Step::of(Step::Kind::widgets));
        return;
    case Step::Kind::done:
        moveTo(viewModel, Step::of(Step::Kind::permissions));
        return;
    }
}

// False in exactly the cases where goBack does nothing; change the two together.
bool OnboardingFlow::canGoBack() const
{
    if (m_step.kind == Step::Kind::hello)
        return false;
    return !(m_step.kind == Step::Kind::permissions && m_isStandaloneChecklist);
}

void OnboardingFlow::skipTutorial(NotchViewModel &viewModel)
{
    moveTo(viewModel, Step::of(Step::Kind::widgets));
}

void OnboardingFlow::finish(NotchViewModel &viewModel, bool openingNook)
{
    // Read before the flag is cleared below, since it decides whether the nook opens.
    const bool wasStandalone = m_isStandaloneChecklist;
    setRunning(false);
    setStandaloneChecklist(false);
    Settings &settings = viewModel.settings();
    settings.setHasSeenWelcome(true);
    settings.setLastSeenVersion(ReleaseNotes::currentVersion());
    Haptics::levelChange();
    viewModel.close(0);
    // A panel rebuilt in the meantime (a screen change) is skipped; the step resets anyway.
    const QPointer<NotchViewModel> weak(&viewModel);
    const bool opensNook = openingNook && !wasStandalone;
    // close(0) takes effect on a later turn, so the peek is still up here; resetting at once would
    // switch it back to hello.
    Scheduler::shared().schedule(kFinishResetMs, [weak, opensNook] {
        OnboardingFlow::shared().setStep(Step::of(Step::Kind::hello));
        if (!opensNook)
            return;
        // Starts counting after the reset, so the nook opens once both delays have passed.
        Scheduler::shared().schedule(kFinishOpenNookMs, [weak] {
            if (weak)
                weak->open(NotchTab::nook, false);
        });
    });
}

// Accessibility comes first, then the needs of the enabled sections in offered order. A permission
// shared by several sections keeps its first place and appears once.
QList<Permission> OnboardingFlow::recommendedPermissions()
{
    const Settings &settings = Settings::shared();
    QList<Permission> list {Permission::Accessibility};
    for (NookSection section : NookSection::offered()) {
        if (!settings.isEnabled(section))
            continue;
        for (Permission permission : sectionPermissions(section))
            if (!list.contains(permission))
                list.append(permission);
    }
    if (settings.hideSystemHUD() && !list.contains(Permission::LoginItem))
        list.append(Permission::LoginItem);
    return list;
}

// Sets the step directly, without the panel announcement or haptic of moveTo.
void OnboardingFlow::setStepForRendering(const Step &step)
{
    setStep(step);
}

qreal OnboardingFlow::widgetPickerGridHeight()
{
    // Rounds up to whole rows: 12 sections give 3 rows and 13 give 4. Gaps lie only between rows,
    // so 4 rows take 4 × 46 + 3 × 7 = 205 pt.
    const int rows = (int(NookSection::offered().size()) + kPickerColumns - 1) / kPickerColumns;
    return rows * kPickerRowPt + (rows - 1) * kPickerRowGapPt;
}
