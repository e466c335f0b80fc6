// Set while views are drawn offscreen or driven by a self-test: views draw a still
// form and services stay idle. False at launch; once set it stays set.
#pragma once

namespace RenderMode {

inline bool isActive = false;

} // namespace RenderMode
