// Registers the circle-search views with the notch: the AI tab and the answer panel.
#pragma once

namespace CircleSearchContent {

void registerViews();

} // namespace CircleSearchContent
