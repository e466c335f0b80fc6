// One event of the calendar tab's agenda: a bar in the calendar's colour, the title, the time
// with a "now" badge or the location, and "Join" for a meeting link. A click opens the event;
// the context menu opens it, joins the meeting or copies its link. Ended events are dimmed,
// running ones marked in the today colour.
#pragma once

#include "services/CalendarEvent.h"
#include "views/kit/Animator.h"

#include <QWidget>
#include <functional>

class QMenu;
class StyledButton;

class EventRow : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kSpacing = 6;
    static constexpr qreal kBarWidth = 3;
    static constexpr qreal kBarHeight = 22;
    static constexpr qreal kHorizontalPadding = 6;
    static constexpr qreal kVerticalPadding = 2;
    static constexpr qreal kCornerRadius = 7;
    static constexpr qreal kTitlePt = 12;
    static constexpr qreal kTimePt = 10;
    static constexpr qreal kNowPt = 9;
    static constexpr qreal kDetailSpacing = 4;
    static constexpr qreal kSpacerMinimum = 4;
    static constexpr qint64 kHoverMs = 120;

    // `open` is given the row's event as it is when clicked.
    using Open = std::function<void(const CalendarEvent &)>;

    EventRow(const CalendarEvent &event, const QDateTime &now, Open open, QWidget *parent = nullptr);

    const CalendarEvent &event() const { return m_event; }
    // The row of a changed event, its Join capsule made or taken away.
    void setEvent(const CalendarEvent &event);
    void setNow(const QDateTime &now);
    // The height of a row with or without a Join capsule: every row of a kind is as tall.
    static int heightFor(bool withJoin);
    static bool hasJoin(const CalendarEvent &event);

    bool isPast() const;
    bool isOngoing() const;
    // The texts and colours drawn, for tests.
    QColor titleColor() const;
    QColor timeColor() const;
    // "now", "· <location>" or nothing.
    QString detailText() const;
    qreal hoverOpacity() const { return m_hover.value(); }
    StyledButton *joinButton() const { return m_join; }

    // The context menu's entries; the caller owns the menu.
    QMenu *makeMenu(QWidget *parent = nullptr);
    void join();
    void copyLink();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void placeJoin();
    void followPointer();
    void setHovering(bool hovering);
    QColor dim() const;

    CalendarEvent m_event;
    QDateTime m_now;
    Open m_open;
    StyledButton *m_join = nullptr;
    bool m_hovering = false;
    Animator m_hover {0};
};
