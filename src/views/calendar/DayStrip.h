// The row of days in the calendar tab's header: the selected day's cell centred under the
// middle of the strip, the edges faded. A click selects a day; a horizontal drag of at least
// 12 pt moves the selection by whole days when it ends.
#pragma once

#include "core/Spring.h"
#include "views/calendar/DayCell.h"
#include "views/kit/Animator.h"

#include <QMap>
#include <QWidget>
#include <optional>

class DayStrip : public QWidget
{
    Q_OBJECT

public:
    static constexpr Spring kTapSpring {0.34, 0.78};
    static constexpr Spring kDragSpring {0.38, 0.8};
    static constexpr qreal kMinimumDragPt = 12;
    static constexpr qreal kFadeStop = 0.06;

    DayStrip(qreal spacing, qreal cellWidth, qreal selectedWidth, QWidget *parent = nullptr);

    // The days (ascending, consecutive), today and the events per day.
    void setDays(const QList<QDate> &days, const QDate &today, const QMap<QDate, int> &counts);
    // Moves the row to the selection, on the spring when one is given.
    void setSelected(const QDate &selected, std::optional<Spring> spring = std::nullopt);

    QDate selected() const { return m_selected; }
    std::optional<int> selectedIndex() const;
    QList<DayCell *> cells() const { return m_cells; }
    // The row's horizontal offset now, and where it is going.
    qreal offset() const { return m_offset.value(); }
    qreal targetOffset() const;

    // Days a drag of `translation` points moves the selection (left is later), halves rounded
    // away from zero.
    static int dragSteps(qreal translation, qreal pitch);
    // The narrowest strip that shows its selected day whole, clear of the faded edges: the
    // header gives it this much before anything else.
    static qreal leastWidth(qreal selectedWidth);
    // Where the row goes, in points from the strip's leading edge, for a strip `width` wide:
    // the selected day centred; moved by as little as it takes so that today's cell, when it
    // would show only in part, shows whole and clear of the fades, or else not at all, the
    // selected day still whole and clear.
    struct Row
    {
        qreal width = 0;
        qreal spacing = 0;
        qreal cellWidth = 0;
        qreal selectedWidth = 0;
        int selected = 0;
        std::optional<int> today;
    };
    static qreal offsetFor(const Row &row);

Q_SIGNALS:
    // A click on a day (also the selected one) or the end of a drag that moves the selection.
    void chosen(const QDate &day, bool byDrag);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutCells();
    void markCells();
    void pressAt(QPointF global);
    void moveTo(QPointF global);
    bool releaseAt(QPointF global);

    qreal m_spacing;
    qreal m_cellWidth;
    qreal m_selectedWidth;
    QList<QDate> m_days;
    QDate m_today;
    QMap<QDate, int> m_counts;
    QDate m_selected;
    QList<DayCell *> m_cells;
    QWidget *m_fade = nullptr;
    Animator m_offset {0};
    std::optional<QPointF> m_pressAt;
    bool m_dragging = false;
    // The click that ends a drag over a cell selects nothing of its own.
    bool m_swallowClick = false;
};
