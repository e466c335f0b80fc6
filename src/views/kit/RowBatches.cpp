/*
 * Watches the vertical scroll bar and raises the row limit near its end, then lets the list add
 * rows.
 */
#include "views/kit/RowBatches.h"

#include "views/kit/RenderableScrollView.h"

#include <QScrollArea>
#include <QScrollBar>

RowBatches::RowBatches(RenderableScrollView &scroll, std::function<void()> grown)
    : QObject(&scroll)
    , m_scroll(scroll)
    , m_grown(std::move(grown))
{
    if (QScrollArea *area = scroll.scrollArea()) {
        QScrollBar *bar = area->verticalScrollBar();
        connect(bar, &QScrollBar::valueChanged, this, &RowBatches::scrolled);
        // New rows lengthen the range, which runs the check again in case the end is still within
        // a page.
        connect(bar, &QScrollBar::rangeChanged, this, &RowBatches::scrolled);
    }
}

void RowBatches::scrolled()
{
    QScrollArea *area = m_scroll.scrollArea();
    const QScrollBar *bar = area ? area->verticalScrollBar() : nullptr;
    // Within a page of the end of the rows made.
    if (!bar || m_limit >= m_total || bar->maximum() <= 0 || bar->value() < bar->maximum() - bar->pageStep())
        return;
    // Raised before the callback, which reads the new limit.
    m_limit += kBatch;
    m_grown();
}
