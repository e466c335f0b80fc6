/*
 * Hands the notch a factory that builds a new ShortcutsWidget for the shortcuts section.
 */
#include "views/shortcuts/ShortcutsContent.h"

#include "views/notch/NotchContent.h"
#include "views/shortcuts/ShortcutsWidget.h"

void ShortcutsContent::registerViews()
{
    NotchContent::setSection(
        NookSection::shortcuts, [](NotchViewModel &vm, NookSection) { return new ShortcutsWidget(vm); });
}
