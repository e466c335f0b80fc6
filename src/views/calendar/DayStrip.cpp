/*
 * Lays the day cells out by hand from one animated offset, the left edge of the first cell.
 * setDays() and setSelected() update the cells and then send the offset to targetOffset(), by jump
 * or spring, and each animation frame runs layoutCells() again. Mouse events on the strip and,
 * through an event filter, on its cells feed the same press, move and release steps. The strip
 * reports a choice through chosen() and leaves its own selection alone until setSelected() is
 * called.
 */
#include "views/calendar/DayStrip.h"

#include "views/kit/LayoutFaults.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// Fades the first and last 6 % of the strip into the notch's fill, which is always black on
// Linux (no glass). Painted over the row instead of masking it: a graphics effect nested
// inside the notch panel's own effect loses parts of its source.
class FadeEdges final : public QWidget
{
public:
    explicit FadeEdges(QWidget *parent)
        : QWidget(parent)
    {
        // The overlay lies above the cells, so clicks have to pass through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, width(), 0);
        const QColor fill = Qt::black;
        QColor clear = fill;
        clear.setAlpha(0);
        gradient.setColorAt(0, fill);
        // On a strip 200 wide the fade covers 12 points at each end.
        gradient.setColorAt(DayStrip::kFadeStop, clear);
        gradient.setColorAt(1 - DayStrip::kFadeStop, clear);
        gradient.setColorAt(1, fill);
        painter.fillRect(rect(), gradient);
    }
};

} // namespace

DayStrip::DayStrip(qreal spacing, qreal cellWidth, qreal selectedWidth, QWidget *parent)
    : QWidget(parent)
    , m_spacing(spacing)
    , m_cellWidth(cellWidth)
    , m_selectedWidth(selectedWidth)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_fade = new FadeEdges(this);
    // Days at the edges are half out, faded, and come into view as the row moves.
    LayoutFaults::markScrolling(*this, Qt::Horizontal);
    m_offset.setOnFrame([this] { layoutCells(); });
}

void DayStrip::setDays(const QList<QDate> &days, const QDate &today, const QMap<QDate, int> &counts)
{
    // Repeated calls with the same data end here, which lets a running spring finish instead of
    // being cut by the jump below.
    if (days == m_days && today == m_today && counts == m_counts)
        return;
    m_days = days;
    m_today = today;
    m_counts = counts;
    // Cells are reused by position: surplus ones go from the end, the others take on their new day
    // through setLook().
    while (m_cells.size() > m_days.size())
        delete m_cells.takeLast();
    for (qsizetype i = 0; i < m_days.size(); ++i) {
        const DayCell::Look look {m_days[i], m_days[i] == m_today, m_days[i] == m_selected, m_counts.value(m_days[i])};
        if (i < m_cells.size()) {
            m_cells[i]->setLook(look);
            continue;
        }
        auto *cell = new DayCell(look, this);
        cell->installEventFilter(this);
        connect(cell, &QAbstractButton::clicked, this, [this, cell] {
            if (m_swallowClick) {
                m_swallowClick = false;
                return;
            }
            // The date is read at the click, since a reused cell may show another day than the one
            // it was made for.
            Q_EMIT chosen(cell->look().date, false);
        });
        cell->show();
        m_cells << cell;
    }
    // New cells are stacked on top, so the fade is raised above them again.
    m_fade->raise();
    markCells();
    m_offset.jumpTo(targetOffset());
    layoutCells();
}

void DayStrip::setSelected(const QDate &selected, std::optional<Spring> spring)
{
    m_selected = selected;
    for (DayCell *cell : std::as_const(m_cells)) {
        DayCell::Look look = cell->look();
        look.isSelected = look.date == selected;
        cell->setLook(look);
    }
    markCells();
    if (spring)
        m_offset.springTo(targetOffset(), *spring);
    else
        m_offset.jumpTo(targetOffset());
    layoutCells();
}

std::optional<int> DayStrip::selectedIndex() const
{
    const qsizetype index = m_days.indexOf(m_selected);
    if (index < 0)
        return std::nullopt;
    return int(index);
}

void DayStrip::markCells()
{
    // The selected day and today are never excused as cut by the strip's scrolling.
    for (DayCell *cell : std::as_const(m_cells)) {
        const DayCell::Look &look = cell->look();
        LayoutFaults::markWhole(*cell,
            look.isSelected    ? LayoutFaults::Whole::always
                : look.isToday ? LayoutFaults::Whole::whenSeen
                               : LayoutFaults::Whole::notAsked);
    }
}

qreal DayStrip::targetOffset() const
{
    const auto index = selectedIndex();
    // A selection outside the days leaves the row at its start.
    if (!index)
        return 0;
    const qsizetype today = m_days.indexOf(m_today);
    return offsetFor({qreal(width()), m_spacing, m_cellWidth, m_selectedWidth, *index,
        today < 0 ? std::nullopt : std::optional<int>(int(today))});
}

qreal DayStrip::leastWidth(qreal selectedWidth)
{
    // Two points more than the clear middle needs: cells are placed on whole pixels.
    return std::ceil(selectedWidth / (1 - 2 * kFadeStop)) + 2;
}

qreal DayStrip::offsetFor(const Row &row)
{
    // Example with pitch 32, a strip 200 wide, day 10 selected and today at 7: centred is 100 -
    // (320 + 18) = -238, which puts today at -14, half cut off. The selected cell allows -308 to
    // -168 and a clear today needs -212 to -64, so the result is -212: today starts at 12, just
    // past the fade.
    const qreal pitch = row.spacing + row.cellWidth;
    const qreal centred = row.width / 2 - (pitch * row.selected + row.selectedWidth / 2);
    if (!row.today || *row.today == row.selected)
        return centred;
    // Leading edges in the row: the selected cell is wider than the others.
    const qreal todayLeft = pitch * *row.today + (*row.today > row.selected ? row.selectedWidth - row.cellWidth : 0);
    const qreal selectedLeft = pitch * row.selected;
    const qreal fade = kFadeStop * row.width;
    const qreal clearLeft = fade, clearRight = row.width - fade;
    // Offsets that keep the selected cell whole and clear.
    const qreal low = clearLeft - selectedLeft, high = clearRight - row.selectedWidth - selectedLeft;
    // The strip is narrower than the selected cell and its two fades need, so no offset keeps it
    // clear.
    if (low > high)
        return centred;
    const auto todayShows = [&](qreal offset) {
        const qreal left = offset + todayLeft;
        return left + row.cellWidth > 0 && left < row.width;
    };
    const auto todayClear = [&](qreal offset) {
        const qreal left = offset + todayLeft;
        // The 0.01 absorbs floating-point rounding at the edges.
        return left >= clearLeft - 0.01 && left + row.cellWidth <= clearRight + 0.01;
    };
    if (!todayShows(centred) || todayClear(centred))
        return centred;
    // The nearest offset of each kind: today whole and clear, or today out of sight on
    // either side; each within the selected cell's range.
    struct Range
    {
        qreal from, to;
    };
    const Range ranges[] = {
        {clearLeft - todayLeft, clearRight - row.cellWidth - todayLeft},
        {-1e9, -todayLeft - row.cellWidth},
        {row.width - todayLeft, 1e9},
    };
    std::optional<qreal> best;
    for (const Range &range : ranges) {
        // When the first range misses the selected cell's, today is pushed out of sight. In a
        // strip 110 wide with day 9 selected and today at 7, centred is -251 and leaves one point
        // of today showing; -252 hides it.
        const qreal from = std::max(range.from, low), to = std::min(range.to, high);
        if (from > to)
            continue;
        const qreal offset = std::clamp(centred, from, to);
        if (!best || std::abs(offset - centred) < std::abs(*best - centred))
            best = offset;
        if (&range == &ranges[0])
            return offset; // whole and clear is better than out of sight
    }
    return best.value_or(centred);
}

int DayStrip::dragSteps(qreal translation, qreal pitch)
{
    // With a pitch of 32, a drag of -50 gives 1.56 and so two days later; one of 15 gives no step.
    return int(std::round(-translation / pitch));
}

void DayStrip::resizeEvent(QResizeEvent *)
{
    m_fade->setGeometry(rect());
    // Jumps rather than springs, so the row keeps to its place while the strip is resized.
    m_offset.jumpTo(targetOffset());
    layoutCells();
}

void DayStrip::layoutCells()
{
    qreal x = m_offset.value();
    for (DayCell *cell : std::as_const(m_cells)) {
        const qreal cellWidth = cell->look().isSelected ? m_selectedWidth : m_cellWidth;
        const qreal top = (height() - DayCell::kHeight) / 2;
        // Each cell is rounded from the exact running position, so rounding errors do not add up
        // along the row.
        cell->setGeometry(QRectF(x, top, cellWidth, DayCell::kHeight).toRect());
        x += cellWidth + m_spacing;
    }
    update();
}

void DayStrip::pressAt(QPointF global)
{
    m_pressAt = global;
    m_dragging = false;
    // A drag released off its cell produces no click to use up the flag, so the next press clears
    // it.
    m_swallowClick = false;
}

void DayStrip::moveTo(QPointF global)
{
    // The distance counts in any direction, and once reached the press stays a drag even if the
    // pointer returns. Global positions stay comparable while the cells move.
    if (m_pressAt && !m_dragging && QLineF(*m_pressAt, global).length() >= kMinimumDragPt)
        m_dragging = true;
}

bool DayStrip::releaseAt(QPointF global)
{
    if (!m_pressAt)
        return false;
    const QPointF start = *m_pressAt;
    m_pressAt.reset();
    moveTo(global);
    if (!m_dragging)
        return false;
    m_dragging = false;
    const int steps = dragSteps(global.x() - start.x(), m_cellWidth + m_spacing);
    const auto index = selectedIndex();
    if (steps != 0 && index && !m_days.isEmpty()) {
        // Stops at the ends: index 13 plus 3 steps in 15 days gives 14.
        const int next = qBound(0, *index + steps, int(m_days.size()) - 1);
        Q_EMIT chosen(m_days[next], true);
    }
    // True for a drag that moved no day too, such as a vertical one, so that its click is
    // swallowed as well.
    return true;
}

void DayStrip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        pressAt(event->globalPosition());
}

void DayStrip::mouseMoveEvent(QMouseEvent *event)
{
    moveTo(event->globalPosition());
}

void DayStrip::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        releaseAt(event->globalPosition());
}

bool DayStrip::eventFilter(QObject *watched, QEvent *event)
{
    // A drag may start on a cell: the strip follows it there too.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            pressAt(mouse->globalPosition());
        break;
    }
    case QEvent::MouseMove:
        moveTo(static_cast<QMouseEvent *>(event)->globalPosition());
        break;
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The filter runs before the cell handles the release, so the flag is set by the time the
        // cell emits clicked.
        if (mouse->button() == Qt::LeftButton && releaseAt(mouse->globalPosition()))
            m_swallowClick = true;
        break;
    }
    default:
        break;
    }
    // The events are passed on, so the cells still act as ordinary buttons.
    return QWidget::eventFilter(watched, event);
}
