// The to-do list behind the Nook's to-do tab and the desktop widget: the tasks in insertion
// order, stored under "todoItems", their display order and counts, the editing operations,
// the due words typed at the end of a new task, and the sweep that drops done tasks some
// hours after they were completed.
#pragma once

#include "core/SharedInstance.h"
#include "core/StoredJson.h"
#include "core/TaskSlot.h"
#include "services/KeptNotice.h"
#include "services/StoredKeys.h"
#include "services/TodoItem.h"

#include <QList>
#include <QObject>
#include <functional>
#include <optional>

class TodoController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TodoController)

public:
    static constexpr auto kKey = StoredKeys::kTodoItems.key.data();
    static constexpr qsizetype kMaxTitleLength = TodoItem::kMaxTitleLength;
    // What the to-do fields take, in code units: a title and a due phrase after it.
    static constexpr qsizetype kMaxEntryLength = kMaxTitleLength + 40;
    static constexpr qint64 kArchiveSweepMs = 300'000;

    // Created on first use: loads the stored list, drops old completions, plans the sweep.
    static TodoController &shared() { return SharedInstance<TodoController>::get(); }
    static void resetSharedForTesting() { SharedInstance<TodoController>::resetForTesting(); }

    // Insertion order. Every assignment publishes (itemsChanged), then stores the list, then
    // re-plans the sweep; a list its reader would refuse (StoredKeys::kTodoItems) is refused
    // whole instead, the list is then full (false).
    const QList<TodoItem> &items() const { return m_items; }
    bool setItems(const QList<TodoItem> &items);

    // The last change was refused because the stored list would hold more than its reader takes.
    bool isFull() const { return m_full; }
    // What the to-do list says above its tasks: that it is full, or that stored titles longer
    // than a title keeps are shortened and where the whole list is kept; empty when all is well.
    QString notice() const;

    // Open before done; open: favourites, then dated before undated, earlier due, earlier
    // created; done: latest completion (else creation) first. Ties keep insertion order.
    QList<TodoItem> sorted() const;
    // The render fixture: an overdue task, a favourite due at the next 18:00 and a done one.
    static QList<TodoItem> fixtureItems();
    int openCount() const;
    int completedCount() const;
    // Open tasks due before now.
    int overdueCount() const;

    // Adds the trimmed text with its trailing due words split off; nothing for blank text, or
    // when the list is full.
    std::optional<TodoItem> add(const QString &text);
    // The operations below act on the first task with the item's id; none there, nothing.
    void rename(const TodoItem &item, const QString &title);
    void toggleDone(const TodoItem &item);
    void toggleFavorite(const TodoItem &item);
    void setDue(const TodoItem &item, const std::optional<QDateTime> &due);
    // Removes every task with the id; stores and taps even when none matched.
    void remove(const TodoItem &item);
    void clearCompleted();

    // The sweep's timer is running.
    bool isSweepScheduled() const { return m_archiveTimer.isPending(); }

    struct DueSplit
    {
        QString title;
        std::optional<QDateTime> due;
        bool operator==(const DueSplit &) const = default;
    };
    struct DuePhrase
    {
        QString phrase; // lower case
        std::function<std::optional<QDateTime>(const QDateTime &now)> resolve;
    };
    // The trailing due phrase of already trimmed text, tried row by row, then connector by
    // connector ("by ", "on ", "due ", none), ignoring case.
    static DueSplit parseDue(const QString &text, const QDateTime &now);
    // "next week", "tomorrow", "tonight", "today", then the weekdays from Monday; the order
    // decides which phrase wins.
    static const QList<DuePhrase> &dueVocabulary();

Q_SIGNALS:
    void willChange();
    // The list changed; items() holds the new one.
    void itemsChanged();
    // notice() changed.
    void noticeChanged();

private:
    friend class SharedInstance<TodoController>;
    TodoController();

    void load();
    void save(const QByteArray &json);
    // The stored form of `items`.
    static QByteArray encode(const QList<TodoItem> &items);
    void setFull(bool full);
    static KeptNotice::ListWords listWords();
    void archiveOldCompletions();
    void scheduleArchiveSweep();
    // The index of the first task with `id`, or -1.
    qsizetype indexOf(const QUuid &id) const;
    // Changes the first task with the item's id through `change` and assigns the list;
    // false when there is none.
    bool modify(const TodoItem &item, const std::function<void(TodoItem &)> &change);

    QList<TodoItem> m_items;
    // The display order of the list it was sorted from: the tab, made at each opening of the
    // Nook, and the widgets' copy ask for it far more often than the list changes.
    mutable QList<TodoItem> m_sortedFrom;
    mutable QList<TodoItem> m_sorted;
    StoredJsonArray m_store {QString::fromLatin1(kKey), StoredKeys::kTodoItems.maxValues,
        StoredKeys::kTodoItems.maxDepth, QStringLiteral("To-do list")};
    bool m_full = false;
    TaskSlot m_archiveTimer;
};
