#include "model/OnboardingFlow.h"

#include "core/Log.h"
#include "core/NookSection.h"
#include "core/Publish.h"
#include "core/Scheduler.h"
#include "model/NotchViewModel.h"
#include "services/Settings.h"

#include <QPointer>

namespace {

constexpr int kPickerColumns = 4;
constexpr qreal kPickerRowPt = 46;
constexpr qreal kPickerRowGapPt = 7;

} // namespace

int OnboardingFlow::Step::stored() const
{
    switch (kind) {
    case Kind::hello:
        return 0;
    case Kind::tutorial:
        return lesson + 1;
    case Kind::widgets:
        return kLessonCount + 1;
    case Kind::permissions:
        return kLessonCount + 2;
    case Kind::done:
        return kLessonCount + 3;
    }
    return 0;
}

OnboardingFlow::Step OnboardingFlow::Step::fromStored(qint64 code)
{
    if (code < 1)
        return of(Kind::hello);
    if (code <= kLessonCount)
        return tutorial(int(code - 1));
    if (code == kLessonCount + 1)
        return of(Kind::widgets);
    if (code == kLessonCount + 2)
        return of(Kind::permissions);
    return of(Kind::done);
}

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
    if (viewModel.status() == NotchStatus::opened) {
        if (retriesLeft < 1)
            return;
        viewModel.close(0);
        QPointer<NotchViewModel> weak(&viewModel);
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

bool OnboardingFlow::resume(NotchViewModel &viewModel)
{
    if (m_isRunning || m_isStandaloneChecklist || Settings::shared().hasSeenWelcome())
        return false;
    begin(viewModel, Step::fromStored(Settings::shared().onboardingStep()), false, kBeginRetries);
    return m_isRunning;
}

qreal OnboardingFlow::widgetPickerGridHeight()
{
    const int rows = (int(NookSection::offered().size()) + kPickerColumns - 1) / kPickerColumns;
    return rows * kPickerRowPt + (rows - 1) * kPickerRowGapPt;
}
