// The to-do list: its stored form, damaged stored values, editing, display order, counts and
// the archive sweep on virtual time.
#include "NookControllersFixture.h"

#include "core/JsonWriter.h"
#include "core/ReferenceDate.h"
#include "core/StoredJson.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace {

// Checks the to-do controller against the preferences value it is stored in. Most tests change the
// list through the shared controller and then look at the items, the stored text, the change
// signals and the taps. Tests of reading put a value into the preferences first and reset the
// shared instance where one may exist, because the stored list is read when a controller starts;
// the next shared() call then loads it. Due dates, completion times and the archive sweep follow
// the fixture's virtual clock, so time moves only when a test moves it.
class TodoControllerTest : public NookControllersFixture
{
protected:
    static QString key() { return QString::fromLatin1(TodoController::kKey); }
    // The stored list's text, as the preferences file holds it.
    static QString storedText() { return preferences().value(key()).toString(); }
    // Text that is no JSON array yields an empty array here, so a size check on the result fails
    // instead of crashing.
    static QJsonArray storedList() { return QJsonDocument::fromJson(storedText().toUtf8()).array(); }

    // Fields are set as given, with no rule tying them together: a task may be done without a
    // completion date, a state several tests need.
    static TodoItem task(const char *title, QDateTime created, std::optional<QDateTime> due = std::nullopt,
        bool done = false, bool favorite = false, std::optional<QDateTime> completed = std::nullopt)
    {
        TodoItem item;
        // A fresh id per call keeps tasks with equal titles apart, as the controller looks tasks
        // up by id.
        item.id = QUuid::createUuid();
        item.title = QString::fromUtf8(title);
        item.createdAt = created;
        item.dueDate = due;
        item.done = done;
        item.favorite = favorite;
        item.completedAt = completed;
        return item;
    }
    // Reduces a list to its titles, so that one comparison checks both which tasks are present and
    // their order.
    static QStringList titles(const QList<TodoItem> &items)
    {
        QStringList list;
        for (const TodoItem &item : items)
            list << item.title;
        return list;
    }
    // Stores `items` as the program would and starts the controller over them.
    void startWith(const QList<TodoItem> &items)
    {
        // Going through setItems() puts the list into the preferences in the controller's own
        // format.
        TodoController::shared().setItems(items);
        // Drops the controller that holds the list in memory; the next shared() has to load it
        // from the preferences, with the sweep that belongs to a start.
        TodoController::resetSharedForTesting();
    }
};

} // namespace

TEST_F(TodoControllerTest, AddStoresTheCompactOrderedListWithTheDueDateSplitOff)
{
    // The blanks and the line break check trimming; the word "tomorrow" must leave the title and
    // become the due date.
    const auto added = TodoController::shared().add(QStringLiteral("  Call Mom tomorrow \n"));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->title, "Call Mom");
    EXPECT_EQ(added->dueText(), "Tomorrow");

    const QString text = storedText();
    const QJsonArray list = storedList();
    // Stops the test here if nothing was stored, as first() below needs an element.
    ASSERT_EQ(list.size(), 1);
    const QJsonObject object = list.first().toObject();
    const QString id = object.value(QLatin1String("id")).toString();
    // The id is random, so its form is checked instead of its value: upper-case hex digits in
    // groups of 8-4-4-4-12, without braces.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")).match(id).hasMatch())
        << id.toStdString();
    EXPECT_EQ(object.value(QLatin1String("title")).toString(), "Call Mom");
    // The clock stands at 14 December, 10:30, and a day word without a time means nine in the
    // morning, hence the 15th at 9:00.
    const double due = ReferenceDate::fromDateTime(local(2026, 12, 15, 9, 0));
    EXPECT_EQ(object.value(QLatin1String("dueDate")).toDouble(), due);
    // A missing date leaves its key out altogether; it is not written as null.
    EXPECT_FALSE(object.contains(QLatin1String("completedAt")));
    // Compact, keys in their order, the dates as 2001 seconds.
    const QString expected = QStringLiteral("[{\"id\":\"%1\",\"title\":\"Call Mom\",\"done\":false,\"favorite\":false,"
                                            "\"createdAt\":%2,\"dueDate\":%3}]")
                                 .arg(id)
                                 .arg(ReferenceDate::fromDateTime(local(2026, 12, 14, 10, 30)), 0, 'f', 1)
                                 .arg(due, 0, 'f', 1);
    // Comparing the text, not the parsed objects, is what pins down key order, spacing and the one
    // decimal of the dates.
    EXPECT_EQ(text, expected);

    // Read back by a new start, field for field.
    const TodoItem kept = *added;
    // Without this the comparison would look at the list still in memory and prove nothing about
    // reading.
    TodoController::resetSharedForTesting();
    ASSERT_EQ(TodoController::shared().items().size(), 1);
    EXPECT_EQ(TodoController::shared().items().first(), kept);
}

TEST_F(TodoControllerTest, BlankTextAddsNothingAndLeavesTheStoredValueAlone)
{
    TodoController &todos = TodoController::shared();
    for (const char *text : {"", "   ", " \t\n "})
        EXPECT_FALSE(todos.add(QString::fromLatin1(text)));
    EXPECT_TRUE(todos.items().isEmpty());
    // The key must not even appear: storing an empty list here would be a write that no change
    // asked for.
    EXPECT_FALSE(preferences().contains(key()));
    EXPECT_EQ(alignmentTaps(), 0);
}

TEST_F(TodoControllerTest, OneUnreadableStoredTaskIsLeftOutAndTheOriginalKeptAside)
{
    const QString good1 = QStringLiteral("{\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\"title\":\"Pay rent\","
                                         "\"done\":false,\"favorite\":true,\"createdAt\":800000000.5}");
    // No "title".
    const QString bad = QStringLiteral("{\"id\":\"0E984725-C51C-4BF4-9960-E1C80E27ABA0\",\"done\":false,"
                                       "\"favorite\":false,\"createdAt\":800000001}");
    // Null for an optional date and a key the reader does not know are both accepted; neither
    // makes a task unreadable.
    const QString good2 = QStringLiteral("{\"id\":\"A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11\",\"title\":\"Water plants\","
                                         "\"done\":true,\"favorite\":false,\"createdAt\":800000002,"
                                         "\"completedAt\":null,\"dueDate\":null,\"colour\":\"red\"}");
    const QString original
        = QLatin1Char('[') + good1 + QLatin1Char(',') + bad + QLatin1Char(',') + good2 + QLatin1Char(']');
    // Must come before the first shared() call of this test, since that call reads the value.
    store(key(), original);

    TodoController &todos = TodoController::shared();
    EXPECT_EQ(titles(todos.items()), QStringList({"Pay rent", "Water plants"}));
    EXPECT_TRUE(todos.items().first().favorite);
    EXPECT_FALSE(todos.items().last().completedAt);
    // One line for the whole list, however many tasks are dropped; it gives the dropped and the
    // total number.
    EXPECT_EQ(log.size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(log.value(0).contains(QLatin1String("1 of 3")));
    // The list is written back without the bad task, the original kept once beside it.
    EXPECT_EQ(preferences().value(key() + QStringLiteral(".unreadable")), QJsonValue(original));
    // Reading alone already rewrote the list, before any edit: three elements went in and two are
    // stored.
    EXPECT_EQ(storedList().size(), 2);

    todos.add(QStringLiteral("Call Mom"));
    EXPECT_EQ(titles(todos.items()), QStringList({"Pay rent", "Water plants", "Call Mom"}));
    EXPECT_EQ(storedList().size(), 3);
    // A later change must not replace the copy set aside, or the unreadable task would be lost for
    // good.
    EXPECT_EQ(preferences().value(key() + QStringLiteral(".unreadable")), QJsonValue(original));
}

TEST_F(TodoControllerTest, AWhollyUnreadableValueStaysUntilTheNextChangeKeepsItAside)
{
    const struct
    {
        const char *name;
        // A JSON value and not a string, because one case stores an array where the text of a list
        // belongs.
        QJsonValue stored;
    } cases[] = {
        {"not JSON", QStringLiteral("[{\"id\":")},
        {"an object", QStringLiteral("{\"title\":\"x\"}")},
        {"not a string", QJsonArray {1, 2}},
        {"every element bad", QStringLiteral("[{\"title\":\"no id\"}]")},
        // Small as text, but its parsed tree would cost many times its size.
        {"more tiny arrays than a list may hold",
            QStringLiteral("[%1[]]").arg(QStringLiteral("[],").repeated(StoredJsonArray::kMaxValues))},
        {"nested deeper than a list may be",
            QStringLiteral("[%1%2]").arg(QStringLiteral("[").repeated(40), QStringLiteral("]").repeated(40))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: the old controller goes first, then its set-aside copy, then the new
        // value is stored, and only after that does shared() read it. A copy left from the case
        // before would hide whether this one was kept.
        TodoController::resetSharedForTesting();
        Defaults::standard().remove(key() + QStringLiteral(".unreadable"));
        store(key(), c.stored);
        TodoController &todos = TodoController::shared();
        EXPECT_TRUE(todos.items().isEmpty());
        // Unlike a list with some good tasks, a value with none is not rewritten on reading. It
        // stays as it was until the user changes something.
        EXPECT_EQ(preferences().value(key()), c.stored);
        // The first change needs the key for the new list, so this is the moment the old value
        // moves aside.
        todos.add(QStringLiteral("Fresh start"));
        EXPECT_EQ(storedList().size(), 1);
        EXPECT_EQ(preferences().value(key() + QStringLiteral(".unreadable")), c.stored);
    }
}

TEST_F(TodoControllerTest, StoredTasksAreReadStrictlyKeyByKey)
{
    const QString id = QStringLiteral("\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\"");
    // The remaining required keys in valid form, so that a row which uses this part fails for its
    // own defect alone.
    const QString rest = QStringLiteral("\"title\":\"t\",\"done\":false,\"favorite\":false,\"createdAt\":1");
    const struct
    {
        QString object;
        // Ids may be in either case but not in braces. Types are not converted: 0 is no boolean
        // and "1" is no number. A malformed optional date rejects the whole task, not just the
        // date, while a completion date on an open task is accepted.
        bool readable;
    } cases[] = {
        {QStringLiteral("{%1,%2}").arg(id, rest), true},
        {QStringLiteral("{\"id\":\"6f9619ff-8b86-d011-b42d-00c04fc964ff\",%1}").arg(rest), true},
        {QStringLiteral("{\"id\":\"not-a-uuid\",%1}").arg(rest), false},
        {QStringLiteral("{\"id\":\"{6F9619FF-8B86-D011-B42D-00C04FC964FF}\",%1}").arg(rest), false},
        {QStringLiteral("{%1,\"title\":\"t\",\"done\":0,\"favorite\":false,\"createdAt\":1}").arg(id), false},
        {QStringLiteral("{%1,\"title\":\"t\",\"done\":false,\"favorite\":false,\"createdAt\":\"1\"}").arg(id), false},
        {QStringLiteral("{%1,%2,\"dueDate\":\"tomorrow\"}").arg(id, rest), false},
        {QStringLiteral("{%1,%2,\"completedAt\":5.25}").arg(id, rest), true},
        {QStringLiteral("[%1]").arg(id), false},
    };
    for (const auto &c : cases) {
        // A row that does not parse to an object is handed over as an array value, which read()
        // has to refuse without looking for keys.
        const auto item = TodoItem::read(QJsonDocument::fromJson(c.object.toUtf8()).isObject()
                ? QJsonValue(QJsonDocument::fromJson(c.object.toUtf8()).object())
                : QJsonValue(QJsonDocument::fromJson(c.object.toUtf8()).array()));
        EXPECT_EQ(item.has_value(), c.readable) << c.object.toStdString();
    }
}

TEST_F(TodoControllerTest, EditingChangesTheTaskWithTheSameIdAndTapsAsEachActionWants)
{
    TodoController &todos = TodoController::shared();
    // A copy taken at this point. It is not updated by the edits below, so the calls that receive
    // it show that the controller uses its id and works on the current task.
    const TodoItem item = *todos.add(QStringLiteral("Buy milk friday"));
    const QDateTime due = *item.dueDate;
    forgetTaps();
    SignalCount changes(&todos, &TodoController::itemsChanged);

    // A blank title is ignored, so a rename cannot leave a task without a name.
    todos.rename(item, QStringLiteral("   "));
    EXPECT_EQ(todos.items().first().title, "Buy milk");
    todos.rename(item, QStringLiteral(" Buy oat milk tomorrow "));
    EXPECT_EQ(todos.items().first().title, "Buy oat milk tomorrow"); // no due words parsed
    // Renaming leaves the due date from "friday" in place, even though the new title names another
    // day.
    EXPECT_EQ(todos.items().first().dueDate, due);
    EXPECT_EQ(alignmentTaps() + levelTaps(), 0);

    // Moves the clock off the creation time, so that completedAt can be told from createdAt.
    scheduler->advance(60'000);
    todos.toggleDone(item);
    EXPECT_TRUE(todos.items().first().done);
    EXPECT_EQ(todos.items().first().completedAt, clock->now());
    EXPECT_EQ(levelTaps(), 1);
    // The copy still says the task is open. It is the state in the list that is turned round, so
    // this second call reopens the task.
    todos.toggleDone(item);
    EXPECT_FALSE(todos.items().first().done);
    // Reopening clears the completion date; if it stayed, the task would carry a date that the
    // next completion should set.
    EXPECT_FALSE(todos.items().first().completedAt);
    EXPECT_EQ(todos.items().first().dueDate, due);
    // Completing gives a level tap and reopening an alignment tap, so the two are counted
    // separately.
    EXPECT_EQ(alignmentTaps(), 1);
    // The list's own item, which the first of the two changes replaces, toggles whole.
    todos.toggleDone(todos.items().first());
    EXPECT_EQ(todos.items().first().completedAt, clock->now());
    todos.toggleDone(todos.items().first());
    EXPECT_FALSE(todos.items().first().done);
    EXPECT_EQ(alignmentTaps(), 2);

    todos.toggleFavorite(item);
    EXPECT_TRUE(todos.items().first().favorite);
    todos.setDue(item, std::nullopt);
    EXPECT_FALSE(todos.items().first().dueDate);
    // Two taps from the reopenings above, one from the favourite and one from the due date.
    EXPECT_EQ(alignmentTaps(), 4);
    // Every assignment was published: one rename, two per toggle of done, favourite, due.
    EXPECT_EQ(changes.size(), 1 + 8 + 1 + 1);

    // Unknown ids change nothing; remove still stores and taps.
    TodoItem stranger = item;
    // Same fields as a real task but an id the list does not hold, so a lookup by title would be
    // caught.
    stranger.id = QUuid::createUuid();
    forgetTaps();
    changes.clear();
    todos.toggleDone(stranger);
    todos.toggleFavorite(stranger);
    todos.setDue(stranger, clock->now());
    EXPECT_EQ(changes.size(), 0);
    EXPECT_EQ(alignmentTaps() + levelTaps(), 0);
    todos.remove(stranger);
    // Removing filters the list and assigns the result even when nothing matched, so one change is
    // published, unlike the three calls before.
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(alignmentTaps(), 1);
    todos.remove(item);
    EXPECT_TRUE(todos.items().isEmpty());
    // An emptied list is stored as an empty array; the key is not removed.
    EXPECT_EQ(storedText(), "[]");
}

TEST_F(TodoControllerTest, ClearCompletedRemovesDoneTasksOnlyAndIsSilentWithoutAny)
{
    TodoController &todos = TodoController::shared();
    const TodoItem a = *todos.add(QStringLiteral("a"));
    todos.add(QStringLiteral("b"));
    // Taken while both tasks are open, to show that a clear with nothing to do does not touch the
    // stored text.
    const QString before = storedText();
    forgetTaps();
    SignalCount changes(&todos, &TodoController::itemsChanged);
    todos.clearCompleted();
    EXPECT_EQ(changes.size(), 0);
    EXPECT_EQ(levelTaps(), 0);
    EXPECT_EQ(storedText(), before);

    todos.toggleDone(a);
    // Completing gave a level tap of its own, which would otherwise be counted with the one from
    // the clear.
    forgetTaps();
    todos.clearCompleted();
    EXPECT_EQ(titles(todos.items()), QStringList({"b"}));
    EXPECT_EQ(levelTaps(), 1);
}

TEST_F(TodoControllerTest, DisplayOrderPutsOpenFavouritesAndEarlierDueDatesFirst)
{
    const QDateTime now = clock->now();
    // Given in mixed order, so that no group is in its place by chance. The two tasks due in an
    // hour share the same due date and differ in age, which makes the creation date decide between
    // them.
    const QList<TodoItem> items {
        task("open undated old", now.addDays(-3)),
        task("done long ago", now.addDays(-5), std::nullopt, true, false, now.addSecs(-7200)),
        task("open due soon", now.addDays(-1), now.addSecs(3600)),
        task("favourite due later", now, now.addDays(3), false, true),
        task("open undated new", now.addDays(-2)),
        task("done just now", now.addDays(-6), std::nullopt, true, false, now.addSecs(-60)),
        task("done without date", now.addDays(-4), std::nullopt, true),
        task("open due soon, younger", now, now.addSecs(3600)),
        task("favourite undated", now.addDays(-9), std::nullopt, false, true),
    };
    TodoController::shared().setItems(items);
    // Open tasks come before done ones and favourites lead the open ones. Within these, earlier
    // due dates come first, undated tasks follow, and ties go to the older task. Done tasks run
    // from the latest completion back, with those lacking a date at the end: 60 s ago, 7200 s ago,
    // none.
    EXPECT_EQ(titles(TodoController::shared().sorted()),
        QStringList({"favourite due later", "favourite undated", "open due soon", "open due soon, younger",
            "open undated old", "open undated new", "done just now", "done long ago", "done without date"}));
}

TEST_F(TodoControllerTest, CountsLeaveDoneAndUndatedTasksOutOfOverdue)
{
    const QDateTime now = clock->now();
    TodoController::shared().setItems({
        task("late", now.addDays(-2), now.addSecs(-1)),
        task("late but done", now.addDays(-2), now.addSecs(-3600), true, false, now),
        task("undated", now),
        task("later", now, now.addSecs(60)),
    });
    TodoController &todos = TodoController::shared();
    // Late, undated and later are open; only the first of them has a due date in the past.
    EXPECT_EQ(todos.openCount(), 3);
    EXPECT_EQ(todos.completedCount(), 1);
    EXPECT_EQ(todos.overdueCount(), 1);
    // The task due in 60 s is now one second late. No item was changed in between, so the count
    // has to be worked out against the clock when asked.
    scheduler->advance(61'000);
    EXPECT_EQ(todos.overdueCount(), 2);
}

TEST_F(TodoControllerTest, TheSweepDropsCompletionsOlderThanTheArchivePeriod)
{
    const QDateTime now = clock->now();
    // Needs a fresh start, not just setItems(), because the sweep at the start is what removes the
    // task completed 25 h ago.
    startWith({
        task("completed 25 h ago", now.addDays(-2), std::nullopt, true, false, now.addSecs(-25 * 3600)),
        task("completed 23 h ago", now.addDays(-2), std::nullopt, true, false, now.addSecs(-23 * 3600)),
        task("done, no date", now.addDays(-2), std::nullopt, true),
        task("open", now.addDays(-2)),
    });
    TodoController &todos = TodoController::shared();
    EXPECT_EQ(titles(todos.items()), QStringList({"completed 23 h ago", "done, no date", "open"}));
    // One task with a completion date is left, and it will pass the limit, so there is still
    // something to wait for.
    EXPECT_TRUE(todos.isSweepScheduled());

    // Due 24 h after its completion, gone at the first sweep after that: at most 300 s late.
    scheduler->advance(3600'000 - 1);
    EXPECT_EQ(todos.items().size(), 3);
    // Reaches a full sweep interval past the limit, so at least one sweep falls after it wherever
    // the sweeps happen to lie.
    scheduler->advance(TodoController::kArchiveSweepMs + 1);
    EXPECT_EQ(titles(todos.items()), QStringList({"done, no date", "open"}));
    // A done task without a completion date stays for ever and needs no sweep.
    EXPECT_FALSE(todos.isSweepScheduled());
    // Ten days are far beyond the archive period, so a done task without a date would be gone by
    // now if another date were used in its place.
    scheduler->advance(10LL * 24 * 3600'000);
    EXPECT_EQ(todos.items().size(), 2);
}

TEST_F(TodoControllerTest, TheArchivePeriodIsReadAtEachSweep)
{
    const QDateTime now = clock->now();
    startWith({task("completed 2 h ago", now.addDays(-1), std::nullopt, true, false, now.addSecs(-7200))});
    TodoController &todos = TodoController::shared();
    // Two hours are within the period in force at the start, so the task survives the first sweep.
    EXPECT_EQ(todos.items().size(), 1);
    Settings::shared().setTodoArchiveHours(1);
    // Lowering the limit does not sweep at once; the task stays, though already past it, until the
    // next sweep reads the new value.
    EXPECT_EQ(todos.items().size(), 1);
    scheduler->advance(TodoController::kArchiveSweepMs);
    EXPECT_TRUE(todos.items().isEmpty());
}

TEST_F(TodoControllerTest, WhilePersistenceIsSuspendedChangesArePublishedButNotStored)
{
    // Stored while persistence is on, to have a text that the second add could alter.
    TodoController::shared().add(QStringLiteral("stored"));
    const QString before = storedText();
    Settings::setPersistenceSuspended(true);
    TodoController::shared().add(QStringLiteral("only in memory"));
    EXPECT_EQ(TodoController::shared().items().size(), 2);
    EXPECT_EQ(storedText(), before);
}

TEST_F(TodoControllerTest, TheRenderFixtureIsOverdueDueAtTheNextSixPmAndDone)
{
    struct Case
    {
        int hour;
        QDateTime due;
    };
    // At 10:00 six in the evening is still to come the same day; at 19:00 it has passed, so the
    // due date falls on the 15th.
    for (const Case &row : {Case {10, local(2026, 12, 14, 18, 0)}, Case {19, local(2026, 12, 15, 18, 0)}}) {
        clock->set(local(2026, 12, 14, row.hour, 0));
        const QList<TodoItem> items = TodoController::fixtureItems();
        // An ASSERT, as the lines below index the three items directly.
        ASSERT_EQ(titles(items), (QStringList {"Send the framing quote", "Book the studio", "Pay the invoice"}));
        EXPECT_TRUE(items[0].isOverdue());
        EXPECT_EQ(items[1].dueDate, row.due) << row.hour;
        EXPECT_TRUE(items[1].favorite);
        EXPECT_TRUE(items[2].done && items[2].completedAt == clock->now());
        EXPECT_NE(items[0].id, items[1].id);
    }
}

TEST_F(TodoControllerTest, ATitleLongerThanATaskKeepsIsCutWhereverItComesFrom)
{
    // A flag is one character of four code units: the cut keeps it whole.
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    // One character short of the limit, then the flag, then a tail. A cut by code units would end
    // inside the flag, since just one unit would fit.
    const QString longTitle = QString(TodoController::kMaxTitleLength - 1, u't') + flag + QStringLiteral("rest");
    const TodoItem added = *TodoController::shared().add(longTitle + QStringLiteral(" tomorrow"));
    // The limit counts characters as a reader sees them: the flag is the last one allowed, so the
    // result is three code units longer than kMaxTitleLength.
    EXPECT_EQ(added.title, QString(TodoController::kMaxTitleLength - 1, u't') + flag) << "never half a character";
    // The word "tomorrow" stands beyond the limit, so it has to be taken off before the title is
    // cut.
    EXPECT_TRUE(added.dueDate) << "the due words still count";
    // Renaming follows a different path from adding and must apply the same limit.
    TodoController::shared().rename(added, QString(2 * TodoController::kMaxTitleLength, u'r'));
    EXPECT_EQ(TodoController::shared().items().first().title, QString(TodoController::kMaxTitleLength, u'r'));

    // A title stored longer (by hand) is cut as it is read.
    TodoItem stored = TodoController::shared().items().first();
    stored.title = QString(5 * TodoController::kMaxTitleLength, u's');
    // Builds the stored text directly, because add() and rename() would already shorten the title
    // on the way in.
    JsonWriter writer;
    writer.beginArray();
    stored.write(writer);
    writer.endArray();
    store(key(), StoredJson::encode(writer.text()));
    // Forces a new read; the controller in memory still has the title cut by the rename, made of
    // another letter.
    TodoController::resetSharedForTesting();
    EXPECT_EQ(TodoController::shared().items().first().title, QString(TodoController::kMaxTitleLength, u's'));
}

