/*
 * Keeps a lazily filled column in step with its viewport. The column's own moves and resizes
 * arrive in event(), the parent's resizes through an event filter, and each ends in placeRows(),
 * which a subclass supplies and which can use shownBand() to learn what is visible.
 */
#include "views/kit/ShownColumn.h"

#include <QEvent>

ShownColumn::ShownColumn(QWidget *parent)
    : QWidget(parent)
{
    watchParent();
}

QRect ShownColumn::shownBand() const
{
    const QWidget *parent = parentWidget();
    if (!parent)
        return rect();
    // A column 1000 high, scrolled to y = -300 in a parent 200 high, gives a band from y = 300,
    // 200 high.
    return QRect(mapFromParent(QPoint(0, 0)), parent->size()).intersected(rect());
}

void ShownColumn::watchParent()
{
    if (m_watched == parentWidget())
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = parentWidget();
    if (m_watched)
        m_watched->installEventFilter(this);
}

bool ShownColumn::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::ParentChange:
        watchParent();
        placeRows();
        break;
    case QEvent::Move: // scrolled
    case QEvent::Resize:
        placeRows();
        break;
    default:
        break;
    }
    return handled;
}

bool ShownColumn::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watched && event->type() == QEvent::Resize)
        placeRows();
    return QWidget::eventFilter(watched, event);
}
