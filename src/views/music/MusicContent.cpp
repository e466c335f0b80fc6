/*
 * Hands the content registry three factories: the music section, the music takeover and the
 * artwork accessory. The first two keep `launcher` by reference, so it has to outlive every later
 * call to them.
 */
#include "views/music/MusicContent.h"

#include "services/MediaController.h"
#include "views/music/MusicDashboard.h"
#include "views/music/MusicWidget.h"
#include "views/notch/NotchContent.h"
#include "views/notch/NotchViewing.h"
#include "views/peeks/Artwork.h"

void MusicContent::registerViews(AppLauncher &launcher)
{
    NotchContent::setSection(NookSection::music, [&launcher](NotchViewModel &vm, NookSection) {
        return new MusicWidget(vm, launcher, MusicWidget::kExtrasNeed);
    });
    NotchContent::setTakeover(NotchViewModel::Takeover::music,
        [&launcher](NotchViewModel &vm) { return new MusicDashboard(vm, launcher, MusicDashboard::kInset); });
    // The closed notch's compact artwork; the closed view frames it and previews on hover.
    NotchContent::setAccessory(NotchContent::Accessory::artwork, [](NotchViewModel &vm, bool) {
        auto *artwork = new Artwork(vm.media().artwork(), kClosedArtworkCornerRadius);
        // The constructor takes the image of the moment; later ones reach the artwork through this
        // observer.
        NotchViewing::observe(vm, artwork, [artwork, &vm] { artwork->setImage(vm.media().artwork()); });
        return artwork;
    });
}
