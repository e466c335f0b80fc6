#include "views/sports/SportsContent.h"

#include "services/SportsController.h"
#include "views/notch/NotchContent.h"
#include "views/notch/NotchViewing.h"
#include "views/sports/SportsDashboard.h"
#include "views/sports/SportsScoreAccessory.h"
#include "views/sports/SportsWidget.h"

namespace {

// The away team left of the camera housing, the home team right of it.
SportsTeam sideOf(NotchViewModel &vm, bool leading)
{
    const std::optional<SportsGame> game = vm.sports().closedNotchGame();
    if (!game)
        return {};
    return leading ? game->away : game->home;
}

} // namespace

void SportsContent::registerViews()
{
    NotchContent::setSection(NookSection::sports, [](NotchViewModel &vm, NookSection) { return new SportsWidget(vm); });
    NotchContent::setTakeover(NotchViewModel::Takeover::sports,
        [](NotchViewModel &vm) { return new SportsDashboard(vm, SportsDashboard::kInset); });
    NotchContent::setAccessory(NotchContent::Accessory::sportsScore, [](NotchViewModel &vm, bool leading) {
        auto *accessory = new SportsScoreAccessory(sideOf(vm, leading), leading);
        NotchViewing::observe(vm, accessory, [accessory, &vm, leading] {
            // While the closed notch takes the accessory away there may be no game left.
            if (vm.sports().closedNotchGame())
                accessory->setTeam(sideOf(vm, leading));
        });
        return accessory;
    });
}
