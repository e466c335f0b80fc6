#include "views/calendar/EventList.h"

#include "views/kit/StyledButton.h"

#include <QEvent>
#include <QMultiHash>
#include <QScrollArea>
#include <algorithm>

EventList::EventList(EventRow::Open open, QWidget *parent)
    : ShownColumn(parent)
    , m_open(std::move(open))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_tops = {kPadding};
}

void EventList::setEvents(const QList<CalendarEvent> &events, const QDateTime &now)
{
    m_events = events;
    m_now = now;
    const int plain = EventRow::heightFor(false);
    const int withJoin = EventRow::heightFor(true);
    m_tops.clear();
    m_tops.reserve(m_events.size() + 1);
    m_joinRows.clear();
    int top = kPadding;
    for (qsizetype i = 0; i < m_events.size(); ++i) {
        m_tops << top;
        const bool join = EventRow::hasJoin(m_events.at(i));
        if (join)
            m_joinRows << i;
        top += (join ? withJoin : plain) + kSpacing;
    }
    m_tops << top;
    updateGeometry();
    placeRows();
}

void EventList::setNow(const QDateTime &now)
{
    m_now = now;
    for (EventRow *row : std::as_const(m_rows))
        row->setNow(now);
}

QList<EventRow *> EventList::rows() const
{
    return inOrder(m_rows);
}

QSize EventList::sizeHint() const
{
    const int height = m_events.isEmpty() ? 2 * kPadding : m_tops.last() - kSpacing + kPadding;
    return QSize(200, height);
}

qsizetype EventList::rowAt(int y) const
{
    // Row i ends kSpacing above the next row's top.
    const auto after = std::upper_bound(m_tops.cbegin() + 1, m_tops.cend(), y + kSpacing);
    return after - (m_tops.cbegin() + 1);
}

void EventList::placeRows()
{
    const qsizetype count = m_events.size();
    QList<qsizetype> wanted;
    const QRect shown = shownBand();
    if (count > 0 && !shown.isEmpty()) {
        const int overscan = int(shown.height() * kOverscan);
        const qsizetype first = rowAt(shown.top() - overscan);
        const int bottom = shown.bottom() + overscan;
        for (qsizetype i = first; i < count && m_tops.at(i) <= bottom; ++i)
            wanted << i;
        // The Join capsules just beyond either end, so Tab from the last one made reaches the next.
        if (!wanted.isEmpty()) {
            const auto next = std::upper_bound(m_joinRows.cbegin(), m_joinRows.cend(), wanted.last());
            if (next != m_joinRows.cend())
                wanted << *next;
            const auto previous = std::lower_bound(m_joinRows.cbegin(), m_joinRows.cend(), wanted.first());
            if (previous != m_joinRows.cbegin())
                wanted.prepend(*(previous - 1));
        }
    }

    // The rows made so far, by event, to be kept where their event still is.
    QMultiHash<QString, EventRow *> made;
    for (EventRow *row : std::as_const(m_rows))
        made.insert(row->event().id, row);
    m_rows.clear();
    QWidget *focused = window()->focusWidget();
    const int plain = EventRow::heightFor(false);
    const int withJoin = EventRow::heightFor(true);
    for (qsizetype index : std::as_const(wanted)) {
        const CalendarEvent &event = m_events.at(index);
        EventRow *row = made.take(event.id);
        if (row) {
            if (!(row->event() == event))
                row->setEvent(event);
            row->setNow(m_now);
        } else {
            row = new EventRow(event, m_now, m_open, this);
        }
        if (QWidget *join = row->joinButton())
            join->installEventFilter(this); // once only, however often it is installed
        row->setGeometry(0, m_tops.at(index), width(), EventRow::hasJoin(event) ? withJoin : plain);
        row->show();
        m_rows.insert(index, row);
    }
    for (EventRow *gone : std::as_const(made)) {
        // The keyboard stays in the list when the row holding it scrolls away.
        if (focused && gone->isAncestorOf(focused))
            setFocus(Qt::OtherFocusReason);
        gone->hide();
        gone->deleteLater();
    }

    // Tab goes from capsule to capsule in the order of the rows, wherever a row was made.
    QWidget *previous = nullptr;
    for (EventRow *row : rows()) {
        if (QWidget *join = row->joinButton()) {
            if (previous)
                QWidget::setTabOrder(previous, join);
            previous = join;
        }
    }
}

bool EventList::eventFilter(QObject *watched, QEvent *event)
{
    // A capsule taking the keyboard comes into view, whatever gave it the keyboard: the rows
    // around it are made then, the next capsule either way among them, so Tab goes on to it.
    // (The scroll area brings a control into view only when Tab started inside it.)
    QWidget *viewport = watchedParent();
    if (event->type() == QEvent::FocusIn && watched != viewport) {
        auto *area = viewport ? qobject_cast<QScrollArea *>(viewport->parentWidget()) : nullptr;
        auto *join = qobject_cast<QWidget *>(watched);
        if (area && join && isAncestorOf(join))
            area->ensureWidgetVisible(join, 0, 0);
    }
    return ShownColumn::eventFilter(watched, event);
}
