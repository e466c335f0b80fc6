/*
 * Stands in for the notch panel on this build: the factory hands out an object that only logs that
 * nothing is shown.
 */
#include "app/NotchWindows.h"

#include "core/Log.h"

#include <cstdlib>

void NoNotchWindows::rebuild()
{
    Log::info(QStringLiteral("the notch panel is not built yet: no notch window is shown"));
}

NotchViewModel &NoNotchWindows::viewModel(int) const
{
    // count() is 0, so no caller reaches this.
    std::abort();
}

std::unique_ptr<NotchWindows> createNotchWindows()
{
    return std::make_unique<NoNotchWindows>();
}
