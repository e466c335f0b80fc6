// Hover that follows the pointer. Qt tells a widget that the pointer entered or left it only as
// the pointer crosses it, so a row made under a still pointer, or moved away from under it (a
// list rebuilt, a row sliding to a new place, a scroll), keeps a hover that is no longer so while
// the row now under the pointer has none. A followed widget asks where the pointer is after each
// move, resize, show or hide of its own or of what holds it, and after every pointer move, wheel
// or leave in any of the program's windows.
#pragma once

#include <functional>

class QWidget;

namespace HoverTracking {

// From now on `hovering` is told, once things settle, whether the pointer is over `widget`
// (over what its scroll views leave of it), until the widget goes.
void follow(QWidget &widget, std::function<void(bool)> hovering);

} // namespace HoverTracking
