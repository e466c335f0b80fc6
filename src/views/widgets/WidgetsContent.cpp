/*
 * Gives the notch's registry one factory for each of three sections; a factory call makes a new,
 * parentless widget on the view model it receives and ignores the section argument.
 */
#include "views/widgets/WidgetsContent.h"

#include "views/notch/NotchContent.h"
#include "views/widgets/NotesWidget.h"
#include "views/widgets/TimerWidget.h"
#include "views/widgets/TodoWidget.h"

void WidgetsContent::registerViews()
{
    NotchContent::setSection(NookSection::todo, [](NotchViewModel &vm, NookSection) { return new TodoWidget(vm); });
    NotchContent::setSection(NookSection::notes, [](NotchViewModel &vm, NookSection) { return new NotesWidget(vm); });
    NotchContent::setSection(NookSection::timer, [](NotchViewModel &vm, NookSection) { return new TimerWidget(vm); });
}
