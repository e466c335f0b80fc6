#include "views/widgets/TodoList.h"

#include "views/widgets/TodoRow.h"

#include <QMultiHash>
#include <algorithm>

TodoList::TodoList(int spacing, std::function<TodoRow *(const TodoItem &, QWidget *parent)> make,
    std::function<void(TodoRow &)> placed, QWidget *parent)
    : ShownColumn(parent)
    , m_spacing(spacing)
    , m_make(std::move(make))
    , m_placed(std::move(placed))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TodoList::setItems(const QList<TodoItem> &items)
{
    m_items = items;
    updateGeometry();
    placeRows();
}

void TodoList::setKept(std::optional<QUuid> id)
{
    if (m_kept == id)
        return;
    m_kept = id;
    placeRows();
}

QList<TodoRow *> TodoList::rows() const
{
    return inOrder(m_rows);
}

QSize TodoList::sizeHint() const
{
    const qsizetype count = m_items.size();
    return QSize(200, count == 0 ? 0 : int(count * (TodoRow::rowHeight() + m_spacing) - m_spacing));
}

void TodoList::placeRows()
{
    if (m_placing) {
        m_placeAgain = true;
        return;
    }
    m_placing = true;
    do {
        m_placeAgain = false;
        placeRowsOnce();
    } while (m_placeAgain);
    m_placing = false;
}

int TodoList::squeezedRowHeight() const
{
    // Given less height than its rows need (the render form does not scroll), a few rows share
    // what there is, as a layout would squeeze them; many are cut at the bottom instead.
    const qsizetype count = m_items.size();
    if (count == 0 || height() >= sizeHint().height())
        return TodoRow::rowHeight();
    const int shared = int((height() - m_spacing * (count - 1)) / count);
    return shared >= 1 ? shared : TodoRow::rowHeight();
}

void TodoList::placeRowsOnce()
{
    const qsizetype count = m_items.size();
    const int rowHeight = squeezedRowHeight();
    const int pitch = rowHeight + m_spacing;
    QList<qsizetype> wanted;
    const QRect shown = shownBand();
    if (count > 0 && !shown.isEmpty()) {
        const int overscan = int(shown.height() * kOverscan);
        const qsizetype first = std::clamp<qsizetype>((shown.top() - overscan) / pitch, 0, count);
        const qsizetype last = std::clamp<qsizetype>((shown.bottom() + overscan) / pitch, 0, count - 1);
        for (qsizetype i = first; i <= last; ++i)
            wanted << i;
    }
    if (m_kept) {
        const auto kept
            = std::find_if(m_items.cbegin(), m_items.cend(), [&](const TodoItem &item) { return item.id == *m_kept; });
        const qsizetype index = kept - m_items.cbegin();
        if (kept != m_items.cend() && !wanted.contains(index)) {
            wanted << index;
            std::sort(wanted.begin(), wanted.end());
        }
    }

    // The rows made so far, by task, kept where their task still is; the first unused one
    // should two tasks share an id.
    QMultiHash<QUuid, TodoRow *> made;
    for (TodoRow *row : std::as_const(m_rows))
        made.insert(row->item().id, row);
    m_rows.clear();
    QList<qsizetype> unplaced;
    for (qsizetype index : std::as_const(wanted)) {
        if (TodoRow *row = made.take(m_items.at(index).id))
            m_rows.insert(index, row);
        else
            unplaced << index;
    }
    // The rows left over are given to the tasks without one; more are made when they run out.
    QList<TodoRow *> spare = made.values();
    QWidget *focused = window()->focusWidget();
    for (qsizetype index : std::as_const(unplaced)) {
        TodoRow *row = nullptr;
        while (!spare.isEmpty() && !row) {
            row = spare.takeLast();
            // The keyboard stays in the list when the row holding it scrolls away.
            if (focused && row->isAncestorOf(focused)) {
                setFocus(Qt::OtherFocusReason);
                focused = nullptr;
            }
        }
        m_rows.insert(index, row ? row : m_make(m_items.at(index), this));
    }
    for (TodoRow *gone : std::as_const(spare)) {
        if (focused && gone->isAncestorOf(focused))
            setFocus(Qt::OtherFocusReason);
        gone->hide();
        gone->deleteLater(); // it may be inside one of its own actions
    }
    const QHash<qsizetype, TodoRow *> placed = m_rows;
    const QList<TodoItem> items = m_items;
    for (auto it = placed.cbegin(); it != placed.cend() && !m_placeAgain; ++it) {
        TodoRow *row = it.value();
        const TodoItem &item = items.at(it.key());
        if (!(row->item() == item))
            row->setItem(item);
        row->setGeometry(0, int(it.key() * pitch), width(), rowHeight);
        m_placed(*row);
        row->show();
    }
}
