#include "views/music/MusicContent.h"

#include "views/music/MusicDashboard.h"
#include "views/music/MusicWidget.h"
#include "views/notch/NotchContent.h"

void MusicContent::registerViews()
{
    NotchContent::setSection(NookSection::music,
        [](NotchViewModel &vm, NookSection) { return new MusicWidget(vm, MusicWidget::kExtrasNeed); });
    NotchContent::setTakeover(NotchViewModel::Takeover::music,
        [](NotchViewModel &vm) { return new MusicDashboard(vm, MusicDashboard::kInset); });
}
