// The agenda's column of event rows. It is as tall as all of the day's rows, but row widgets
// exist only for the events in and near the part its scroll view shows (and the next Join
// capsule either way, so Tab still walks them all): a day of ten thousand events opens, scrolls
// and changes as a day of ten does. Rows are kept by event, so a changed event redraws its own
// row and an added one moves the rows below it.
#pragma once

#include "services/CalendarEvent.h"
#include "views/calendar/EventRow.h"
#include "views/kit/ShownColumn.h"

#include <QHash>

class EventList : public ShownColumn
{
    Q_OBJECT

public:
    static constexpr int kSpacing = 4;
    static constexpr int kPadding = 1; // above the first row and below the last
    // Rows are made this far beyond what is shown, in parts of the shown height.
    static constexpr qreal kOverscan = 0.5;

    explicit EventList(EventRow::Open open, QWidget *parent = nullptr);

    // Linear in the number of events; rows are made, kept or changed only where shown.
    void setEvents(const QList<CalendarEvent> &events, const QDateTime &now);
    const QList<CalendarEvent> &events() const { return m_events; }
    // The clock the rows style themselves by (past, ongoing); only made rows redraw.
    void setNow(const QDateTime &now);
    // The rows made now, top to bottom.
    QList<EventRow *> rows() const;

    // As tall as every row; as narrow as the view: a row cuts its texts to the width it gets.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void placeRows() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The first row whose bottom is below `y`.
    qsizetype rowAt(int y) const;

    EventRow::Open m_open;
    QList<CalendarEvent> m_events;
    QDateTime m_now;
    // The top of each row, then the bottom of the last plus the padding.
    QList<int> m_tops;
    // The rows whose event has a Join capsule, in order.
    QList<qsizetype> m_joinRows;
    // Made rows by their row number.
    QHash<qsizetype, EventRow *> m_rows;
};
