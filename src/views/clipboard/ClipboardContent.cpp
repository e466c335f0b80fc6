/*
 * Supplies a factory that builds a new ClipboardWidget on each call, ignoring the section
 * argument.
 */
#include "views/clipboard/ClipboardContent.h"

#include "views/clipboard/ClipboardWidget.h"
#include "views/notch/NotchContent.h"

void ClipboardContent::registerViews()
{
    NotchContent::setSection(
        NookSection::clipboard, [](NotchViewModel &vm, NookSection) { return new ClipboardWidget(vm); });
}
