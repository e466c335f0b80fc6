/*
 * Hands the notch a factory for its calendar section, which builds a new CalendarWidget per call.
 */
#include "views/calendar/CalendarContent.h"

#include "views/calendar/CalendarWidget.h"
#include "views/notch/NotchContent.h"

void CalendarContent::registerViews()
{
    NotchContent::setSection(
        NookSection::calendar, [](NotchViewModel &vm, NookSection) { return new CalendarWidget(vm); });
}
