// One task of the to-do list, as stored and as shown: its fields, the short due label of its
// row and its object in the stored list.
#pragma once

#include "services/StoredKeys.h"
#include "core/WallClock.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <optional>

class JsonWriter;

struct TodoItem
{
    // A title's limits are its stored key's (StoredKeys::kTodoItems). A longer title is cut
    // where it is entered and where it is read.
    static constexpr qsizetype kMaxTitleLength = StoredKeys::kTodoItems.maxCharacters;
    // The start of `title` a task keeps.
    static QString keptTitle(const QString &title);

    QUuid id;
    QString title;
    bool done = false;
    bool favorite = false;
    QDateTime createdAt;
    // When it was last marked done; nothing while open.
    std::optional<QDateTime> completedAt;
    std::optional<QDateTime> dueDate;

    bool operator==(const TodoItem &) const = default;

    // The row's due label at `now`: "Today", "Tomorrow", the short weekday ("EEE") 2 to 6
    // days ahead, else the short date ("d MMM"); nothing without a due date.
    std::optional<QString> dueText(const QDateTime &now = WallClock::current()) const;
    // Due earlier than `now` (done or not).
    bool isOverdue(const QDateTime &now = WallClock::current()) const;
    // Due on the local day of `now`.
    bool isDueToday(const QDateTime &now = WallClock::current()) const;

    // The stored object: "id" (upper case), "title", "done", "favorite", "createdAt", then
    // "completedAt" and "dueDate" when set; dates in seconds since 2001.
    void write(JsonWriter &writer) const;
    // Nothing when a key is missing or of the wrong type; a null or missing "completedAt" or
    // "dueDate" is no date, and other keys are ignored.
    static std::optional<TodoItem> read(const QJsonValue &element);
};
