// One row of the to-do desktop widget, as "todos.json" holds it.
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

struct WidgetTodoItem
{
    QUuid id;
    QString title;
    bool done = false;
    bool favorite = false;
    std::optional<QString> dueText; // left out of the file when absent
    std::optional<bool> overdue; // left out of the file when absent

    bool operator==(const WidgetTodoItem &) const = default;

    bool isOverdue() const { return overdue.value_or(false); }

    // "id", "title", "done" and "favorite" are required ("id" in the 8-4-4-4-12 form);
    // "dueText" and "overdue" may be missing or null. Unknown keys are ignored.
    static std::optional<WidgetTodoItem> decode(const QJsonValue &json);
    // An array of rows; one bad row fails the whole list.
    static std::optional<QList<WidgetTodoItem>> decodeList(const QJsonValue &json);
    static QByteArray encodeList(const QList<WidgetTodoItem> &items);
};
