#include "views/kit/NookMenu.h"

#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <optional>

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

namespace {

// Where the pointer is, asked of the X server once a turn of the event loop: a list that moves
// its rows has each ask, and each ask is a round trip that waits on a busy server.
QPoint pointerNow()
{
    static std::optional<QPoint> s_asked;
    if (!s_asked) {
        s_asked = QCursor::pos();
        QTimer::singleShot(0, [] { s_asked.reset(); });
    }
    return *s_asked;
}

} // namespace

bool pointerOver(const QWidget &widget)
{
    // What the clipping ancestors leave of it: a row scrolled out of view is not under the pointer.
    return widget.isVisible() && widget.visibleRegion().contains(widget.mapFromGlobal(pointerNow()));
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
