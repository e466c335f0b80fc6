// The to-do tab's column of task rows. It is as tall as every task's row, but rows exist only
// for the tasks in and near the part its scroll view shows (and the task being edited): a row
// scrolled away is given to a task scrolled to, so a flick over thousands of tasks costs what a
// screenful does. Rows are kept by task, so hover and an edit survive a change of the list.
#pragma once

#include "services/TodoItem.h"
#include "views/kit/ShownColumn.h"

#include <QHash>
#include <QUuid>
#include <functional>
#include <optional>

class TodoRow;

class TodoList : public ShownColumn
{
    Q_OBJECT

public:
    // Rows are made this far beyond what is shown, in parts of the shown height.
    static constexpr qreal kOverscan = 0.5;

    // `make` makes a task's row; `placed` is told of every row given a task, made or not.
    TodoList(int spacing, std::function<TodoRow *(const TodoItem &, QWidget *parent)> make,
        std::function<void(TodoRow &)> placed, QWidget *parent = nullptr);

    // In display order; rows are made, kept or given another task only where shown.
    void setItems(const QList<TodoItem> &items);
    // The task whose row stays made wherever the list is scrolled (an edit goes on there).
    void setKept(std::optional<QUuid> id);
    // The rows made now, top to bottom.
    QList<TodoRow *> rows() const;

    // As tall as every row; as narrow as the view: a row lays itself out at the width it gets.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void placeRows() override;

private:
    int squeezedRowHeight() const;
    void placeRowsOnce();

    int m_spacing;
    std::function<TodoRow *(const TodoItem &, QWidget *)> m_make;
    std::function<void(TodoRow &)> m_placed;
    QList<TodoItem> m_items;
    std::optional<QUuid> m_kept;
    // Placing rows tells each one, which may change the list: it is placed again after.
    bool m_placing = false;
    bool m_placeAgain = false;
    // Made rows by their place in the list.
    QHash<qsizetype, TodoRow *> m_rows;
};
