// Registers the calendar tab as the Nook's calendar section.
#pragma once

namespace CalendarContent {

void registerViews();

} // namespace CalendarContent
