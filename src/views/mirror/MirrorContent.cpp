/*
 * Supplies the factory that makes a MirrorWidget, with its default margin, for the mirror section.
 */
#include "views/mirror/MirrorContent.h"

#include "views/mirror/MirrorWidget.h"
#include "views/notch/NotchContent.h"

void MirrorContent::registerViews()
{
    NotchContent::setSection(NookSection::mirror, [](NotchViewModel &vm, NookSection) { return new MirrorWidget(vm); });
}
