// The Nook's pop-up menus. Each is held by the view it belongs to, so the notch knows it as
// its own and stays open while it is up, and is gone once it closes.
#pragma once

#include <QPoint>
#include <functional>
#include <optional>

class QEvent;
class QMenu;
class QWidget;

namespace NookMenu {

// A new, empty menu held by `owner`.
QMenu *make(QWidget *owner);
// Pops `menu` (held by the view it belongs to) up at the global point `at`, to be deleted once
// it closes; an empty menu is dropped unseen. `closed` runs after it closed, when the pointer
// may be anywhere.
void popUp(QMenu *menu, const QPoint &at, std::function<void()> closed = {});
// The pointer is over what shows of `widget` now: asked after a popup took the events that
// would have told, or after a row was moved or made under a still pointer.
bool pointerOver(const QWidget &widget);
// The hover a row with a hover fill should take for `event`, or nothing when the event says
// nothing of it. A rebuilt list places its rows under a still pointer, which may have been told
// to one of them before it had its place: on a move, resize or show hover goes by where the
// pointer is.
std::optional<bool> hoverFor(const QWidget &row, const QEvent &event);

} // namespace NookMenu
