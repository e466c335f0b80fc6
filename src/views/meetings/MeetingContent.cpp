/*
 * Registers a factory that builds a fresh MeetingWidget for the notch's meeting section.
 */
#include "views/meetings/MeetingContent.h"

#include "views/meetings/MeetingWidget.h"
#include "views/notch/NotchContent.h"

void MeetingContent::registerViews()
{
    NotchContent::setSection(
        NookSection::meeting, [](NotchViewModel &vm, NookSection) { return new MeetingWidget(vm); });
}
