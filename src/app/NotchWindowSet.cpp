#include "app/NotchWindowSet.h"

#include "core/Log.h"

#include <cstdlib>

void NoNotchWindowSet::rebuild()
{
    Log::info(QStringLiteral("the notch panel is not built yet: no notch window is shown"));
}

NotchViewModel &NoNotchWindowSet::viewModel(int) const
{
    // count() is 0, so no caller reaches this.
    std::abort();
}

std::unique_ptr<NotchWindowSet> createNotchWindowSet()
{
    return std::make_unique<NoNotchWindowSet>();
}
