#include "views/kit/NookMenu.h"

#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QWidget>

namespace NookMenu {

QMenu *make(QWidget *owner)
{
    return new QMenu(owner);
}

void popUp(QMenu *menu, const QPoint &at, std::function<void()> closed)
{
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (closed && menu->parentWidget()) {
        // Once the popup has let go of the pointer, so what is under it can be asked.
        QObject::connect(menu, &QMenu::aboutToHide, menu->parentWidget(), std::move(closed), Qt::QueuedConnection);
    }
    menu->popup(at);
}

bool pointerOver(const QWidget &widget)
{
    // What the clipping ancestors leave of it: a row scrolled out of view is not under the pointer.
    return widget.isVisible() && widget.visibleRegion().contains(widget.mapFromGlobal(QCursor::pos()));
}

std::optional<bool> hoverFor(const QWidget &row, const QEvent &event)
{
    switch (event.type()) {
    case QEvent::HoverEnter:
        return true;
    case QEvent::HoverLeave:
        return false;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        return pointerOver(row);
    default:
        return std::nullopt;
    }
}

} // namespace NookMenu
