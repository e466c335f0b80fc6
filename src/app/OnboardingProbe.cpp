/*
 * Runs six scenarios in a fixed order against the first-run flow and prints each expectation as a
 * check. The panel model belongs to the probe, but the flow and the settings are shared instances,
 * so what one scenario leaves in them is still there in the next. Most scenarios store a step,
 * reset the panel and begin the flow from that step, then drive it through the flow or the model
 * and check status, step and flags. The results gather in one report, whose summary is printed
 * last.
 */
#include "app/OnboardingProbe.h"

#include "core/RenderMode.h"
#include "core/SelfTestReport.h"
#include "model/NotchViewModel.h"
#include "services/Settings.h"

#include <algorithm>
#include <functional>

namespace OnboardingProbe {
namespace {

using Kind = OnboardingFlow::Step::Kind;

class Probe
{
public:
    explicit Probe(const ProbeOutput::Print &print)
        : m_print(print)
        , m_model(NotchGeometry {200, 37, true})
        , m_flow(OnboardingFlow::shared())
        , m_settings(Settings::shared())
    {
    }

    // The order matters: back() clears the seen flag that forward() leaves set, suspendAndResume()
    // checks that it is still clear, and standaloneChecklist() sets it again.
    void run()
    {
        forward();
        back();
        suspendAndResume();
        dismissTimer();
        standaloneChecklist();
        sizing();
        m_print(m_report.summary());
    }

private:
    void check(bool passed, const QString &label) { m_print(m_report.check(passed, label)); }

    QString state() const
    {
        return QStringLiteral("step=%1 running=%2 status=%3 height=%4")
            .arg(stepText(m_flow.step()), m_flow.isRunning() ? QStringLiteral("true") : QStringLiteral("false"),
                toString(m_model.status()))
            .arg(qint64(m_model.contentSize(m_model.status()).height()));
    }

    // Sets both values directly rather than through close(), so a scenario does not start from the
    // peek or activity the one before it left.
    void resetPanel()
    {
        m_model.setStatus(NotchStatus::closed);
        m_model.setActivity(LiveActivity::none());
    }

    // A scenario chooses its start by storing a number first. The scenarios count on 0 being
    // hello, lessonCount() + 1 widgets and lessonCount() + 3 done; with 4 lessons, widgets is
    // stored as 5 and done as 7.
    void beginAtStoredStep()
    {
        m_flow.begin(m_model, OnboardingFlow::Step::fromStored(m_model.settings().onboardingStep()), false,
            OnboardingFlow::kBeginRetries);
    }

    bool stepIs(Kind kind) const { return m_flow.step().kind == kind; }
    static int lessonCount() { return int(OnboardingFlow::lessons().size()); }

    // Walks with `move` until `done` holds, at most kMaxWalk steps; prints the steps seen.
    QStringList walk(const std::function<bool()> &done, const std::function<void()> &move)
    {
        QStringList visited {stepText(m_flow.step())};
        // The test comes before each move, so a walk that is already done makes none. The bound
        // turns a flow that never arrives into failed checks instead of an endless loop; the list
        // holds the start and up to 12 moves, 13 entries at most.
        for (int i = 0; i < kMaxWalk && !done(); ++i) {
            move();
            visited << stepText(m_flow.step());
        }
        m_print(QStringLiteral("  visited: ") + visited.join(QStringLiteral(" -> ")));
        return visited;
    }

    // Matches part of a step's text, so "tutorial" would find "tutorial(0)"; the words passed in
    // have to agree with what stepText() returns.
    static bool anyContains(const QStringList &visited, const char *word)
    {
        return std::any_of(
            visited.begin(), visited.end(), [word](const QString &text) { return text.contains(QLatin1String(word)); });
    }

    void forward()
    {
        m_print(QStringLiteral("=== forward ==="));
        m_settings.setHasSeenWelcome(false);
        m_settings.setOnboardingStep(0);
        beginAtStoredStep();
        m_print(QStringLiteral("  begin: ") + state());
        check(m_flow.isRunning(), QStringLiteral("begin leaves the flow running"));
        check(m_model.status() == NotchStatus::peek, QStringLiteral("begin puts the panel in a peek"));
        check(stepIs(Kind::hello), QStringLiteral("begin starts at hello"));
        check(!m_flow.canGoBack(), QStringLiteral("hello has nothing to go back to"));
        // The seen flag, cleared above, is the end mark. It is checked again after the walk,
        // because the walk also stops when it runs out of moves.
        const QStringList visited
            = walk([this] { return m_settings.hasSeenWelcome(); }, [this] { m_flow.advance(m_model); });
        check(m_settings.hasSeenWelcome(),
            QStringLiteral("advancing repeatedly reaches the end and marks first run seen"));
        check(anyContains(visited, "widgets"), QStringLiteral("the widget picker is on the path"));
        check(anyContains(visited, "permissions"), QStringLiteral("the permissions checklist is on the path"));
        check(anyContains(visited, "done"), QStringLiteral("the flow ends on its own last screen"));
        check(!m_flow.isRunning(), QStringLiteral("finishing stops the flow running"));
        resetPanel();
        m_model.open(std::nullopt, true);
        check(
            m_model.status() == NotchStatus::opened, QStringLiteral("the notch opens normally once first run is over"));
        m_model.close(0);
    }

    void back()
    {
        m_print(QStringLiteral("=== back ==="));
        m_settings.setHasSeenWelcome(false);
        // Starts at the far end, so that going back has the tour to cross before canGoBack() turns
        // false.
        m_settings.setOnboardingStep(lessonCount() + 3);
        resetPanel();
        beginAtStoredStep();
        check(stepIs(Kind::done), QStringLiteral("begin resumes at the stored step, not at hello"));
        walk([this] { return !m_flow.canGoBack(); }, [this] { m_flow.goBack(m_model); });
        check(stepIs(Kind::hello), QStringLiteral("going back repeatedly lands on hello"));
        check(!m_settings.hasSeenWelcome(), QStringLiteral("going back does not mark first run seen"));
    }

    void suspendAndResume()
    {
        m_print(QStringLiteral("=== suspend / resume ==="));
        m_settings.setOnboardingStep(lessonCount() + 1);
        resetPanel();
        beginAtStoredStep();
        check(stepIs(Kind::widgets) && m_flow.isRunning(), QStringLiteral("resumed at the widget picker"));
        // Only the model is told to close; the checks below show that the flow follows by
        // suspending and keeps its step for a later resume.
        m_model.close(0);
        check(!m_flow.isRunning(), QStringLiteral("closing the panel suspends the flow"));
        check(stepIs(Kind::widgets), QStringLiteral("closing keeps the step"));
        check(!m_settings.hasSeenWelcome(), QStringLiteral("closing does not mark first run seen"));
        resetPanel();
        // The second argument separates the two opens: false is one nobody asked for, which must
        // leave the flow suspended, and true is a deliberate one, which must resume at widgets.
        m_model.open(std::nullopt, false);
        check(m_model.status() == NotchStatus::opened && !m_flow.isRunning(),
            QStringLiteral("an unasked-for open does not resurrect the flow"));
        m_model.close(0);
        resetPanel();
        m_model.open(std::nullopt, true);
        check(
            m_flow.isRunning() && stepIs(Kind::widgets), QStringLiteral("a deliberate open resumes where it left off"));
    }

    void dismissTimer()
    {
        m_print(QStringLiteral("=== dismiss timer ==="));
        resetPanel();
        m_settings.setOnboardingStep(lessonCount() + 2);
        beginAtStoredStep();
        check(m_flow.isRunning(), QStringLiteral("running before the timer"));
        // Calls the dismissal directly, since the probe does not wait for a timer to fire.
        m_model.dismissPeekForTesting();
        check(!m_flow.isRunning(),
            QStringLiteral("the peek's dismiss timer suspends the flow rather than orphaning the flag"));
        resetPanel();
        m_model.open(std::nullopt, true);
        // Either result is accepted here: a panel in a peek, or a flow that runs again.
        check(m_model.status() == NotchStatus::peek || m_flow.isRunning(),
            QStringLiteral("the notch is still openable after the timer"));
    }

    void standaloneChecklist()
    {
        m_print(QStringLiteral("=== standalone checklist ==="));
        m_settings.setHasSeenWelcome(true);
        resetPanel();
        m_flow.begin(m_model, OnboardingFlow::Step::of(Kind::permissions), true, OnboardingFlow::kBeginRetries);
        check(stepIs(Kind::permissions) && m_flow.isStandaloneChecklist(),
            QStringLiteral("the tray-menu checklist opens straight at permissions"));
        check(!m_flow.canGoBack(), QStringLiteral("the standalone checklist has no first run to go back into"));
        // In the tour, done follows permissions, so the check looks at the step as well as the
        // running flag: stopping on done would mean the checklist had moved on into the tour.
        m_flow.advance(m_model);
        check(!m_flow.isRunning() && !stepIs(Kind::done),
            QStringLiteral("Done closes the checklist rather than marching into first run"));
        resetPanel();
        m_model.open(std::nullopt, true);
        check(m_model.status() == NotchStatus::opened, QStringLiteral("the notch opens normally after the checklist"));
    }

    void sizing()
    {
        m_print(QStringLiteral("=== sizing ==="));
        const OnboardingFlow::Step steps[] = {OnboardingFlow::Step::of(Kind::hello), OnboardingFlow::Step::tutorial(0),
            OnboardingFlow::Step::of(Kind::widgets), OnboardingFlow::Step::of(Kind::permissions),
            OnboardingFlow::Step::of(Kind::done)};
        for (const OnboardingFlow::Step &step : steps) {
            // Sets the step without begin(), so the peek status and the hello activity are set by
            // hand before the size is asked for. Lesson 0 represents the tutorial steps.
            m_flow.setStepForRendering(step);
            m_model.setStatus(NotchStatus::peek);
            m_model.setActivity(LiveActivity::of(LiveActivity::Kind::hello));
            const QSizeF size = m_model.contentSize(NotchStatus::peek);
            const QString text = stepText(step);
            m_print(QStringLiteral("  %1: %2x%3").arg(text).arg(qint64(size.width())).arg(qint64(size.height())));
            // An exact comparison: a width of 392.5 would fail.
            check(size.width() == kPeekWidthPt, text + QStringLiteral(" keeps the flow's one width"));
            check(m_model.geometry().notchHeight < size.height(), text + QStringLiteral(" has a body under the notch"));
        }
    }

    // Held by reference, so the caller's print function must outlive the probe; run() ensures that
    // by using the probe as a temporary.
    const ProbeOutput::Print &m_print;
    NotchViewModel m_model;
    OnboardingFlow &m_flow;
    Settings &m_settings;
    SelfTestReport m_report {QStringLiteral("onboarding")};
};

} // namespace

// Only a tutorial step adds its lesson number, so lesson 2 gives "tutorial(2)". A kind outside the
// enumeration falls through to an empty string.
QString stepText(const OnboardingFlow::Step &step)
{
    switch (step.kind) {
    case Kind::hello:
        return QStringLiteral("hello");
    case Kind::tutorial:
        return QStringLiteral("tutorial(%1)").arg(step.lesson);
    case Kind::widgets:
        return QStringLiteral("widgets");
    case Kind::permissions:
        return QStringLiteral("permissions");
    case Kind::done:
        return QStringLiteral("done");
    }
    return {};
}

void run(const ProbeOutput::Print &print)
{
    // Both switches come before the Probe is constructed, because its constructor already makes
    // the view model and fetches the shared settings, and its scenarios then overwrite the
    // first-run flag and the stored step.
    RenderMode::isActive = true;
    Settings::setPersistenceSuspended(true);
    Probe(print).run();
}

} // namespace OnboardingProbe
