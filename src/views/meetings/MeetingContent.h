// Registers the meetings card with the notch's content.
#pragma once

namespace MeetingContent {

void registerViews();

} // namespace MeetingContent
