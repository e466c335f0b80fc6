// The Nook's calendar tab: the month of the selected day (a button back to today) beside the
// day strip, and below them the selected day's agenda: an up-next line over the event rows,
// or one centred state (access needed, loading, nothing that day). It owns no data: all comes
// from the calendar controller and the settings through the view model.
#pragma once

#include "core/Spring.h"
#include "core/TaskSlot.h"
#include "services/CalendarEvent.h"
#include "views/calendar/EventList.h"
#include "views/kit/RenderableScrollView.h"
#include "views/kit/StyledButton.h"

#include <QDate>
#include <QPointer>
#include <QWidget>
#include <optional>

class DayStrip;
class EventRow;
class NotchViewModel;

class CalendarWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kHeaderHeight = 52;
    static constexpr qreal kHeaderSpacing = 10;
    static constexpr qreal kMonthPt = 27;
    static constexpr qreal kLeastMonthScale = 0.5;
    static constexpr qreal kStripSpacing = 4;
    static constexpr qreal kCellWidth = 28;
    static constexpr qreal kSelectedCellWidth = 36;
    static constexpr qreal kAgendaSpacing = 3;
    static constexpr qreal kUpNextPt = 10;
    static constexpr qreal kUpNextPadding = 6;
    static constexpr qreal kEmptySymbolPt = 15;
    static constexpr qreal kEmptyTextPt = 13;
    static constexpr qreal kEmptySpacing = 3;
    static constexpr qint64 kClockMs = 30000;
    static constexpr int kMaxDaysEachSide = 21;

    explicit CalendarWidget(NotchViewModel &vm, QWidget *parent = nullptr);

    // 2n + 1 days centred on `today`, n the setting clamped to 1…21.
    static QList<QDate> days(int daysShown, const QDate &today);

    QDate selected() const { return m_selected; }
    QDateTime now() const { return m_now; }
    QList<QDate> days() const;
    std::optional<CalendarEvent> upNext() const;
    // "Title · in 5 min"; empty when there is no up-next line.
    QString upNextText() const;
    QString emptyText() const;

    // What a click on a day, a drag or the month button does.
    void select(const QDate &day, bool byDrag);
    void backToToday();

    StyledButton *monthButton() const { return m_month; }
    DayStrip *strip() const { return m_strip; }
    // The rows made now: those shown and a few around them.
    QList<EventRow *> rows() const;
    EventList *eventList() const { return m_events; }
    // The centred state, or nullptr while the day lists events.
    StyledButton *emptyState() const { return m_empty; }
    QString emptySymbol() const { return m_emptySymbol; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void snapIntoRange();
    void rebuildAgenda();
    void layoutChildren();
    void setSelected(const QDate &day, std::optional<Spring> spring);
    QRectF agendaRect() const;
    QDate today() const;

    NotchViewModel &m_vm;
    QDate m_selected;
    QString m_monthText;
    QDateTime m_now;
    QDate m_shownToday;
    StyledButton *m_month;
    DayStrip *m_strip;
    QPointer<StyledButton> m_empty;
    QString m_emptySymbol;
    QPointer<RenderableScrollView> m_list;
    QPointer<EventList> m_events;
    QDate m_listDay;
    std::optional<QList<CalendarEvent>> m_shownEvents;
    bool m_shownAuthorized = false;
    QString m_shownEmptyText;
    TaskSlot m_clock;
    // The last up-next event, of these events at this time.
    struct UpNext
    {
        QList<CalendarEvent> events;
        QDateTime now;
        std::optional<CalendarEvent> event;
    };
    mutable UpNext m_upNext;
};
