// Puts the first-run tour into the notch: the hello and tutorial peeks show the tour's screens.
#pragma once

namespace OnboardingContent {

void registerViews();

} // namespace OnboardingContent
