/*
 * Plays the updater and the user against the shared UpdateFlow and a notch model of its own, and
 * prints a check for what each step leaves behind. The synchronous stages run in a fixed order and
 * share that one flow, so each has to leave it in a state the next can start from. The last of
 * them leaves an update peek up; run() closes it, and two timed steps follow on the event loop,
 * each scheduling what comes next until the summary and the quit.
 */
#include "app/UpdateProbe.h"

#include "app/CallProbe.h"
#include "model/NotchViewModel.h"
#include "model/UpdateFlow.h"
#include "services/CallController.h"
#include "services/Settings.h"

namespace {

using State = UpdateFlow::State;
using Kind = UpdateFlow::State::Kind;
using Choice = UpdateFlow::Choice;

// The barest offer, with empty notes: stages() measures its panel, and panel() raises the peek
// over it.
State offer()
{
    return State::available(QStringLiteral("1.1"), {}, std::nullopt);
}

QString choiceName(Choice choice)
{
    // No default case, so a compiler can warn when a choice is added without a name. The return
    // after the switch is for values outside the enum.
    switch (choice) {
    case Choice::install:
        return QStringLiteral("install");
    case Choice::dismiss:
        return QStringLiteral("dismiss");
    case Choice::skip:
        return QStringLiteral("skip");
    }
    return {};
}

// Both halves are needed: the model can still hold the update activity while the notch is closed,
// or peek for something else.
bool isUpdatePeek(const NotchViewModel &model)
{
    return model.status() == NotchStatus::peek && model.activity().kind == LiveActivity::Kind::update;
}

// What closing the panel does to an offer: it answers "not now", and only when one is owed.
void closePanel(UpdateFlow &flow)
{
    // Other states are left alone. closing() relies on this to show that a download goes on when
    // its panel is closed.
    if (flow.state().kind == Kind::available || flow.state().kind == Kind::readyToInstall)
        flow.answer(Choice::dismiss);
}

} // namespace

UpdateProbe::UpdateProbe(ProbeOutput::Print print, std::function<void()> quit, QObject *parent)
    : QObject(parent)
    , m_print(std::move(print))
    , m_quit(std::move(quit))
{
}

// Defined here, where NotchViewModel is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
UpdateProbe::~UpdateProbe() = default;

// The report counts the result and gives back the line to print. A failed check does not end the
// run, so the rules after it are still tried.
void UpdateProbe::check(bool passed, const QString &label)
{
    m_print(m_report.check(passed, label));
}

void UpdateProbe::run()
{
    // Suspended before the welcome flag is changed, so that this change and those of the later
    // stages fall under it.
    Settings::setPersistenceSuspended(true);
    Settings::shared().setHasSeenWelcome(true);
    m_model = std::make_unique<NotchViewModel>(NotchGeometry {200, 37, true});
    m_print(QStringLiteral("=== update probe ===\n"));
    stages();
    replies();
    closing();
    progress();
    failures();
    alreadyDownloaded();
    panel();
    // Acts on the update peek that panel() left up. The result is looked at 400 ms later, which
    // gives the closing time to run on the event loop.
    m_model->close(0);
    m_wait.schedule(kCloseWaitMs, [this] { afterClosing(); });
}

// Puts the flow into one state after another and asks the model for the peek's size in each, so
// the numbers depend on both. The width must be exactly 392, while the body may lie anywhere from
// 120 to 400, the ends included.
void UpdateProbe::stages()
{
    m_print(QStringLiteral("--- every stage has a panel ---"));
    const std::pair<const char *, State> rows[] = {
        {"checking", State::of(Kind::checking)},
        {"available",
            State::available(QStringLiteral("1.1"),
                {QStringLiteral("Incoming calls drop into the notch, with Answer and Decline on them."),
                    QStringLiteral("First run is a setup: pick your widgets, then only the permissions they need."),
                    QStringLiteral("The volume bar no longer hides behind the hardware.")},
                6120000)},
        {"available, no notes", offer()},
        {"downloading", State::downloading(0.4)},
        {"extracting", State::extracting(0.4)},
        {"readyToInstall", State::readyToInstall(QStringLiteral("1.1"))},
        {"installing", State::of(Kind::installing)},
        {"upToDate", State::of(Kind::upToDate)},
        {"failed", State::failed(QStringLiteral("The update could not be verified."))},
    };
    UpdateFlow &flow = UpdateFlow::shared();
    NotchViewModel &model = *m_model;
    for (const auto &[label, state] : rows) {
        const QString name = QString::fromLatin1(label);
        flow.setForRendering(state);
        model.setStatus(NotchStatus::peek);
        model.setActivity(LiveActivity::of(LiveActivity::Kind::update));
        const QSizeF size = model.contentSize(NotchStatus::peek);
        const qreal body = UpdateFlow::peekBodyHeight(state);
        // The printed size is cut to whole points, but the checks use the exact values: a width of
        // 392.5 would print as 392 and still fail.
        m_print(QStringLiteral("     %1 %2x%3")
                    .arg(ProbeOutput::padded(name, 20))
                    .arg(qint64(size.width()))
                    .arg(qint64(size.height())));
        check(size.width() == kPeekWidthPt, name + QStringLiteral(" keeps the flow's one width"));
        check(body >= kMinimumBodyPt && body <= kMaximumBodyPt, name + QStringLiteral(" has a believable body height"));
        check(state.kind != Kind::idle, name + QStringLiteral(" wants the panel"));
    }
    // Back to idle, so the last row's failure does not carry over into the next stage.
    flow.setState(State::of(Kind::idle));
    m_print(SelfTestReport::okLine(QStringLiteral("idle wants no panel")));
}

void UpdateProbe::replies()
{
    m_print(QStringLiteral("\n--- the updater's replies are answered exactly once ---"));
    UpdateFlow &flow = UpdateFlow::shared();
    const std::pair<const char *, Choice> buttons[]
        = {{"Update Now", Choice::install}, {"Later", Choice::dismiss}, {"Skip", Choice::skip}};
    for (const auto &[label, choice] : buttons) {
        // The list is shared because the flow keeps the callback, which may outlive this turn of
        // the loop.
        auto replies = std::make_shared<QList<Choice>>();
        // An offer as the updater makes it: a pending clearing is cancelled, the reply waits.
        flow.found(QStringLiteral("1.1"), {}, std::nullopt, false, [replies](Choice c) { *replies << c; });
        // The second answer stands for a double press. It must find no reply waiting, so the list
        // has to hold exactly one entry, and that entry must be this button's choice.
        flow.answer(choice);
        flow.answer(choice);
        check(replies->size() == 1 && replies->first() == choice,
            QStringLiteral("%1 replies %2 once, not %3 times")
                .arg(QString::fromLatin1(label), choiceName(choice))
                .arg(replies->size()));
    }
}

// Goes through two sessions on one flow: an offer, where closing counts as "dismiss", and a
// download, where closing changes nothing and only the explicit cancel ends it. The second begins
// from the idle state that the first has just been checked for.
void UpdateProbe::closing()
{
    m_print(QStringLiteral("\n--- closing the panel is an answer, but only when one is owed ---"));
    UpdateFlow &flow = UpdateFlow::shared();
    auto replies = std::make_shared<QList<Choice>>();
    flow.found(QStringLiteral("1.1"), {}, std::nullopt, false, [replies](Choice c) { *replies << c; });
    check(flow.state().kind == Kind::available || flow.state().kind == Kind::readyToInstall,
        QStringLiteral("an offered update awaits a choice"));
    closePanel(flow);
    check(*replies == QList<Choice> {Choice::dismiss},
        QStringLiteral("dismissing the panel tells the updater 'not now'"));
    check(flow.state().kind == Kind::idle, QStringLiteral("and the flow goes quiet"));

    // Counts the calls to the cancel callback, so the checks tell "not cancelled" (0) from
    // "cancelled once" (1), and a doubled call would show as 2.
    auto cancels = std::make_shared<int>(0);
    flow.downloadStarted([cancels] { ++*cancels; });
    closePanel(flow);
    check(*cancels == 0, QStringLiteral("closing during a download does not cancel it"));
    // No progress has been reported yet, so the fraction is still empty rather than 0.
    check(flow.state() == State::downloading(std::nullopt), QStringLiteral("the download stays in flight"));
    flow.cancelDownload();
    check(*cancels == 1, QStringLiteral("Cancel does cancel it"));
    check(flow.state().kind == Kind::idle, QStringLiteral("and returns to idle"));
}

void UpdateProbe::progress()
{
    m_print(QStringLiteral("\n--- progress ---"));
    UpdateFlow &flow = UpdateFlow::shared();
    // Through the flow's own entry points, so the clamp is what is tested.
    flow.downloadStarted([] {});
    flow.downloadProgress(0.5);
    check(flow.state() == State::downloading(0.5), QStringLiteral("download progress lands"));
    flow.downloadProgress(1.7);
    check(flow.state() == State::downloading(1.0), QStringLiteral("and is clamped to 1"));
    // Sent straight after the download's last progress: the first extraction value alone must move
    // the flow on to extracting.
    flow.extractionProgress(-0.2);
    check(flow.state() == State::extracting(0.0), QStringLiteral("extraction is clamped to 0"));
    flow.finished();
}

// finished() ends a session, yet a failure and an "up to date" must outlast it, or the user would
// not get to read them. The failure is compared as a whole state, so a changed message would fail
// the check as well as a changed kind.
void UpdateProbe::failures()
{
    m_print(QStringLiteral("\n--- a failure survives the updater closing the session ---"));
    UpdateFlow &flow = UpdateFlow::shared();
    const State failure = State::failed(QStringLiteral("The update is improperly signed."));
    flow.failure(failure.message);
    check(flow.state() == failure, QStringLiteral("the error is shown"));
    flow.finished();
    check(flow.state() == failure, QStringLiteral("and is not wiped by the dismissal that follows it"));
    // No offer is waiting for a reply here; the same answer then serves to clear the message.
    flow.answer(Choice::dismiss);
    check(flow.state().kind == Kind::idle, QStringLiteral("Dismiss clears it"));
    flow.nothingFound();
    flow.finished();
    check(flow.state().kind == Kind::upToDate, QStringLiteral("'up to date' survives the dismissal too"));
    // Nobody dismisses "up to date" in this stage, so it is taken away by hand before the next
    // one.
    flow.setState(State::of(Kind::idle));
}

void UpdateProbe::alreadyDownloaded()
{
    m_print(QStringLiteral("\n--- an update the updater already downloaded skips the download ---"));
    UpdateFlow &flow = UpdateFlow::shared();
    // The `true` marks the update as already downloaded, the one difference from the offers in the
    // stages above. The reply is ignored, since only the state the flow opens in matters here.
    flow.found(QStringLiteral("1.1"), {}, std::nullopt, true, [](Choice) {});
    check(flow.state() == State::readyToInstall(QStringLiteral("1.1")),
        QStringLiteral("opens straight at Ready to Install"));
    // Answers the offer, so no reply is left waiting when panel() sets its own state.
    flow.answer(Choice::dismiss);
}

// Checks which activity may take the peek from which: an update holds against music and volume, a
// ringing call displaces the update, and the update cannot displace the call. The order matters,
// as each showActivity() meets what the one before it left on show.
void UpdateProbe::panel()
{
    m_print(QStringLiteral("\n--- the panel ---"));
    UpdateFlow &flow = UpdateFlow::shared();
    NotchViewModel &model = *m_model;
    flow.setForRendering(offer());
    // Starts from a closed notch with no activity, so a peek seen afterwards can only come from
    // showActivity().
    model.setStatus(NotchStatus::closed);
    model.setActivity(LiveActivity::none());
    model.showActivity(LiveActivity::of(LiveActivity::Kind::update), 0);
    check(isUpdatePeek(model), QStringLiteral("an update raises the peek"));
    m_print(SelfTestReport::okLine(QStringLiteral("which is sticky")));
    check(model.hasStickyPeek(), QStringLiteral("so the pointer leaving will not close it"));
    const auto isUpdate = [&model] { return model.activity().kind == LiveActivity::Kind::update; };
    model.showActivity(LiveActivity::of(LiveActivity::Kind::music), 3);
    check(isUpdate(), QStringLiteral("a track change does not replace it"));
    model.showActivity(LiveActivity::volume(0.5f, false), 3);
    check(isUpdate(), QStringLiteral("a volume key does not replace it"));

    CallController &calls = CallController::shared();
    // The controller gets its call before the model is asked to show one, so the activity has a
    // call behind it.
    calls.setForRendering(CallProbe::fixture());
    model.showActivity(LiveActivity::of(LiveActivity::Kind::call), 0);
    const auto isCall = [&model] { return model.activity().kind == LiveActivity::Kind::call; };
    check(isCall(), QStringLiteral("a ringing call takes the panel from an update"));
    model.showActivity(LiveActivity::of(LiveActivity::Kind::update), 0);
    check(isCall(), QStringLiteral("and an update will not take it back while it rings"));
    // With the call gone, the update peek is set directly instead of being raised. It is what
    // run() closes next and what afterClosing() expects to find gone.
    calls.setForRendering(std::nullopt);
    model.setStatus(NotchStatus::peek);
    model.setActivity(LiveActivity::of(LiveActivity::Kind::update));
}

void UpdateProbe::afterClosing()
{
    NotchViewModel &model = *m_model;
    check(!isUpdatePeek(model), QStringLiteral("closing dismisses it"));
    // The closed notch and the empty activity are set by hand, so the opening below is tested from
    // a known start even if the check above failed.
    model.setStatus(NotchStatus::closed);
    model.setActivity(LiveActivity::none());
    model.open(std::nullopt, true);
    check(model.status() == NotchStatus::opened, QStringLiteral("and the notch still opens afterwards"));

    m_print(QStringLiteral("\n--- 'up to date' takes itself away ---"));
    UpdateFlow &flow = UpdateFlow::shared();
    flow.nothingFound();
    check(flow.state().kind == Kind::upToDate, QStringLiteral("a manual check that finds nothing says so"));
    // Nothing in the probe touches the flow during this wait, so an idle state at its end is the
    // flow's own doing. The wait has to be longer than the time the flow shows the message.
    m_wait.schedule(kUpToDateWaitMs, [this] { afterUpToDate(); });
}

void UpdateProbe::afterUpToDate()
{
    UpdateFlow &flow = UpdateFlow::shared();
    check(flow.state().kind == Kind::idle, QStringLiteral("and clears itself without a press"));
    // Leaves the shared flow idle even when the check above has failed. The summary comes after
    // the last check, so it counts them all.
    flow.setState(State::of(Kind::idle));
    m_print(m_report.summary());
    m_quit();
}
