/*
 * Turns a view's show and hide events into paired startWatching and stopWatching calls, with
 * m_watching recording whether a start is still unmatched.
 */
#include "services/PermissionWatch.h"

#include "services/PermissionCenter.h"

#include <QEvent>

PermissionWatch::PermissionWatch(std::function<PermissionCenter &()> center, QObject *view)
    : QObject(view)
    , m_center(std::move(center))
{
    view->installEventFilter(this);
}

PermissionWatch::~PermissionWatch()
{
    // A view destroyed while shown may send no hide event, so the open start is closed here.
    if (m_watching)
        m_center().stopWatching();
}

bool PermissionWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent()) {
        if (event->type() == QEvent::Show && !m_watching) {
            m_watching = true;
            m_center().startWatching();
        } else if (event->type() == QEvent::Hide && m_watching) {
            m_watching = false;
            m_center().stopWatching();
        }
    }
    return QObject::eventFilter(watched, event);
}
