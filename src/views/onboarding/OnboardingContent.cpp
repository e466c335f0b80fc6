/*
 * Registers one factory for both the hello and tutorial peeks, so a peek built for either kind
 * follows the same shared OnboardingFlow.
 */
#include "views/onboarding/OnboardingContent.h"

#include "model/OnboardingFlow.h"
#include "views/notch/NotchContent.h"
#include "views/onboarding/OnboardingPeek.h"

void OnboardingContent::registerViews()
{
    const auto tour = [](NotchViewModel &vm, const LiveActivity &) -> QWidget * {
        return new OnboardingPeek(vm, OnboardingFlow::shared());
    };
    NotchContent::setPeek(LiveActivity::Kind::hello, tour);
    NotchContent::setPeek(LiveActivity::Kind::tutorial, tour);
}
