/*
 * Keeps the task list in memory and in its store, with each edit going through setItems(). An edit
 * copies the list, changes the copy and hands it over; setItems() encodes it, refuses it if it
 * does not fit, and otherwise publishes, saves and plans the archive sweep. Construction loads the
 * stored list and drops expired completions, and a repeating timer does the latter again while
 * dated done tasks remain. The display order is derived on demand and cached, and new text passes
 * through parseDue(), which tries a table of phrases against its end.
 */
#include "services/TodoController.h"

#include "core/JsonWriter.h"
#include "core/LocalCalendar.h"
#include "core/Log.h"
#include "core/Publish.h"
#include "services/Haptics.h"
#include "services/KeptNotice.h"
#include "services/Settings.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMorningHour = 9;
// A longer archive period than this reads as this (and keeps the arithmetic finite).
constexpr double kLongestArchiveMs = 1e14;

// A done task without a completion date sorts by its creation date.
QDateTime orderDate(const TodoItem &item)
{
    return item.completedAt.value_or(item.createdAt);
}

// Whether `a` is shown before `b`.
bool comesFirst(const TodoItem &a, const TodoItem &b)
{
    // Each test decides only when the two tasks differ in it, so equal tasks compare false both
    // ways, as std::stable_sort requires.
    if (a.done != b.done)
        return !a.done;
    if (a.done)
        return orderDate(a) > orderDate(b);
    if (a.favorite != b.favorite)
        return a.favorite;
    if (a.dueDate.has_value() != b.dueDate.has_value())
        return a.dueDate.has_value();
    if (a.dueDate && *a.dueDate != *b.dueDate)
        return *a.dueDate < *b.dueDate;
    return a.createdAt < b.createdAt;
}

} // namespace

QList<TodoItem> TodoController::fixtureItems()
{
    const QDateTime now = WallClock::current();
    QDateTime evening = now.date().startOfDay().addSecs(18 * 3600);
    // At 19:00 today's evening has passed, so the task falls due tomorrow and does not show as
    // overdue.
    if (evening < now)
        evening = now.date().addDays(1).startOfDay().addSecs(18 * 3600);
    const auto item = [&now](const char *title) {
        TodoItem todo;
        todo.id = QUuid::createUuid();
        todo.title = QString::fromUtf8(title);
        todo.createdAt = now;
        return todo;
    };
    TodoItem quote = item("Send the framing quote");
    quote.dueDate = now.addDays(-1);
    TodoItem studio = item("Book the studio");
    studio.favorite = true;
    studio.dueDate = evening;
    TodoItem invoice = item("Pay the invoice");
    invoice.done = true;
    invoice.completedAt = now;
    return {quote, studio, invoice};
}

TodoController::TodoController()
{
    load();
    archiveOldCompletions();
    scheduleArchiveSweep();
}

bool TodoController::setItems(const QList<TodoItem> &items)
{
    // Encoded before anything changes: the bytes measured here are the ones saved below, and a
    // refusal leaves the list, its observers and the store untouched.
    const QByteArray json = encode(items);
    // Never a list the next start would refuse: the change is refused here, where it is made.
    if (!m_store.fits(json)) {
        Log::info(QStringLiteral("to-do list full: a change to %1 tasks was refused").arg(items.size()));
        setFull(true);
        return false;
    }
    // Compared before publishing, which replaces the old list.
    const bool shrinks = items.size() < m_items.size();
    publish(*this, m_items, items, &TodoController::itemsChanged);
    save(json);
    scheduleArchiveSweep();
    // Only a shorter list clears the full notice. A rename that happens to fit leaves it up, since
    // no task was removed.
    if (shrinks)
        setFull(false);
    return true;
}

void TodoController::setFull(bool full)
{
    if (m_full == full)
        return;
    m_full = full;
    emit noticeChanged();
}

KeptNotice::ListWords TodoController::listWords()
{
    return {QStringLiteral("to-do list"), QStringLiteral("to-do titles"), kMaxTitleLength};
}

// The full notice takes precedence over the one about shortened titles.
QString TodoController::notice() const
{
    if (m_full)
        return QStringLiteral("To-do list full: remove a task or clear done ones to add more.");
    return KeptNotice::listNotice(m_store, listWords());
}

void TodoController::load()
{
    const auto loaded = m_store.load<TodoItem>(&TodoItem::read, [](const QJsonValue &element, const TodoItem &item) {
        return element.toObject().value(QLatin1String("title")).toString().size() != item.title.size();
    });
    if (!loaded)
        return;
    KeptNotice::postForList(m_store, loaded->cut, listWords());
    // Nothing readable at all: the stored value stays as it is until the next change, which
    // keeps it aside first.
    if (loaded->damaged && loaded->items.isEmpty())
        return;
    // A list read whole holds what the preferences hold: rewriting it at every start would
    // read and write the whole preferences file again for nothing.
    if (!loaded->damaged) {
        publish(*this, m_items, loaded->items, &TodoController::itemsChanged);
        scheduleArchiveSweep();
        return;
    }
    // A partly readable list goes through the normal assignment, so the store is rewritten with
    // the tasks that could be read.
    setItems(loaded->items);
}

QByteArray TodoController::encode(const QList<TodoItem> &items)
{
    JsonWriter writer;
    writer.beginArray();
    for (const TodoItem &item : items)
        item.write(writer);
    writer.endArray();
    return writer.text();
}

// While persistence is suspended the change stays in memory: it has already been published by
// then.
void TodoController::save(const QByteArray &json)
{
    if (Settings::persistenceSuspended())
        return;
    (void)m_store.save(json); // a failure is logged by the store
}

QList<TodoItem> TodoController::sorted() const
{
    // Sharing a buffer proves the list unchanged without comparing tasks. The copy held in
    // m_sortedFrom keeps that buffer alive, so an edit to m_items must detach to a new one and
    // cannot reuse the old address. An empty list is simply sorted again, at no cost.
    if (!m_sortedFrom.isSharedWith(m_items) || m_items.isEmpty()) {
        m_sorted = m_items;
        std::stable_sort(m_sorted.begin(), m_sorted.end(), comesFirst);
        m_sortedFrom = m_items;
    }
    return m_sorted;
}

int TodoController::openCount() const
{
    return int(std::count_if(m_items.cbegin(), m_items.cend(), [](const TodoItem &item) { return !item.done; }));
}

int TodoController::completedCount() const
{
    return int(std::count_if(m_items.cbegin(), m_items.cend(), [](const TodoItem &item) { return item.done; }));
}

int TodoController::overdueCount() const
{
    // One reading of the clock serves the whole count, so tasks are not judged at different
    // moments.
    const QDateTime now = WallClock::current();
    return int(std::count_if(
        m_items.cbegin(), m_items.cend(), [&](const TodoItem &item) { return !item.done && item.isOverdue(now); }));
}

std::optional<TodoItem> TodoController::add(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QDateTime now = WallClock::current();
    const DueSplit split = parseDue(trimmed, now);
    TodoItem item;
    item.id = QUuid::createUuid();
    // Cut after the split: cutting the typed text first could remove the due phrase from the end
    // of a long entry.
    item.title = TodoItem::keptTitle(split.title);
    item.createdAt = now;
    item.dueDate = split.due;
    QList<TodoItem> list = m_items;
    list << item;
    if (!setItems(list))
        return std::nullopt;
    Haptics::alignment();
    return item;
}

qsizetype TodoController::indexOf(const QUuid &id) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items[i].id == id)
            return i;
    }
    return -1;
}

// The change is made on a copy, so a refused list leaves the task as it was. False therefore also
// means that the list was refused, and callers skip their tap in both cases.
bool TodoController::modify(const TodoItem &item, const std::function<void(TodoItem &)> &change)
{
    const qsizetype index = indexOf(item.id);
    if (index < 0)
        return false;
    QList<TodoItem> list = m_items;
    change(list[index]);
    return setItems(list);
}

void TodoController::rename(const TodoItem &item, const QString &title)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return;
    (void)modify(item, [&](TodoItem &task) { task.title = TodoItem::keptTitle(trimmed); });
}

void TodoController::toggleDone(const TodoItem &item)
{
    // `item` may be one of our own list's, which the first change replaces.
    const TodoItem target = item;
    bool nowDone = false;
    // nowDone is written inside the change, so it holds the new state only once modify() has
    // succeeded.
    if (!modify(target, [&](TodoItem &task) { nowDone = task.done = !task.done; }))
        return;
    // The date is a second assignment, as observers of the list see it.
    const QDateTime now = WallClock::current();
    (void)modify(target, [&](TodoItem &task) { task.completedAt = nowDone ? std::optional(now) : std::nullopt; });
    if (nowDone)
        Haptics::levelChange();
    else
        Haptics::alignment();
}

void TodoController::toggleFavorite(const TodoItem &item)
{
    if (modify(item, [](TodoItem &task) { task.favorite = !task.favorite; }))
        Haptics::alignment();
}

void TodoController::setDue(const TodoItem &item, const std::optional<QDateTime> &due)
{
    if (modify(item, [&](TodoItem &task) { task.dueDate = due; }))
        Haptics::alignment();
}

void TodoController::remove(const TodoItem &item)
{
    QList<TodoItem> list = m_items;
    // `item` may refer into m_items. Removing from the copy detaches it, so the reference stays
    // valid while ids are compared.
    list.removeIf([&](const TodoItem &task) { return task.id == item.id; });
    setItems(list);
    Haptics::alignment();
}

void TodoController::clearCompleted()
{
    // With nothing done there is no publication, no write and no tap.
    if (completedCount() == 0)
        return;
    QList<TodoItem> list = m_items;
    list.removeIf([](const TodoItem &task) { return task.done; });
    setItems(list);
    Haptics::levelChange();
}

void TodoController::archiveOldCompletions()
{
    const double hours = Settings::shared().todoArchiveHours();
    // The setting is in hours: 24 gives 86,400,000 ms. NaN counts as 0, which puts the cutoff at
    // the present moment. Clamping comes before the conversion to qint64, because converting an
    // out-of-range double is undefined.
    const double periodMs
        = std::isnan(hours) ? 0 : std::clamp(hours * 3600.0 * 1000.0, -kLongestArchiveMs, kLongestArchiveMs);
    const QDateTime cutoff = WallClock::current().addMSecs(-qint64(periodMs));
    QList<TodoItem> kept = m_items;
    // A done task without a completion date has no known age and is kept.
    const qsizetype removed = kept.removeIf(
        [&](const TodoItem &task) { return task.done && task.completedAt && *task.completedAt < cutoff; });
    if (removed > 0)
        setItems(kept);
}

void TodoController::scheduleArchiveSweep()
{
    // The same condition as the archive's, without the age: open or undated tasks alone give the
    // sweep nothing to do.
    const bool needed = std::any_of(
        m_items.cbegin(), m_items.cend(), [](const TodoItem &item) { return item.done && item.completedAt; });
    if (!needed) {
        m_archiveTimer.cancel();
        return;
    }
    // A running timer is left alone. Restarting it at every edit would keep postponing the sweep
    // for someone who edits more often than its interval.
    if (m_archiveTimer.isPending())
        return;
    m_archiveTimer.scheduleRepeating(kArchiveSweepMs, [this] { archiveOldCompletions(); });
}

TodoController::DueSplit TodoController::parseDue(const QString &text, const QDateTime &now)
{
    // The bare form comes last. Tried first, it would match "Pay rent by friday" at " friday" and
    // leave "Pay rent by" as the title.
    static const QString connectors[]
        = {QStringLiteral("by "), QStringLiteral("on "), QStringLiteral("due "), QString()};
    for (const DuePhrase &row : dueVocabulary()) {
        for (const QString &connector : connectors) {
            // The leading space makes the phrase a whole word and requires text before it, so a
            // task typed as just "today" keeps that as its title. For "Pay rent by friday" the
            // needle has 10 of the 18 characters, leaving "Pay rent".
            const QString needle = QLatin1Char(' ') + connector + row.phrase;
            // Case folded without a locale; the needle must end the text exactly.
            if (!text.endsWith(needle, Qt::CaseInsensitive))
                continue;
            const QString title = text.left(text.size() - needle.size()).trimmed();
            if (title.isEmpty())
                continue;
            // A phrase whose date cannot be resolved is passed over, so its words stay in the
            // title unless another row matches.
            const std::optional<QDateTime> due = row.resolve(now);
            if (!due)
                continue;
            return {title, due};
        }
    }
    return {text, std::nullopt};
}

const QList<TodoController::DuePhrase> &TodoController::dueVocabulary()
{
    // Built once and shared by later calls. The rows hold functions of `now` rather than dates, so
    // "tomorrow" stays right when the program runs past midnight.
    static const QList<DuePhrase> rows = [] {
        auto daysAhead = [](int days) {
            return [days](const QDateTime &now) -> std::optional<QDateTime> {
                // Days are added to the calendar date and the hour is set afterwards, so a clock
                // change in between does not shift the 9:00.
                const QDateTime due = LocalCalendar::at(LocalCalendar::day(now).addDays(days), kMorningHour, 0);
                return due.isValid() ? std::optional(due) : std::nullopt;
            };
        };
        auto todayAt = [](int hour, int minute) {
            return [hour, minute](const QDateTime &now) -> std::optional<QDateTime> {
                const QDateTime due = LocalCalendar::at(LocalCalendar::day(now), hour, minute);
                return due.isValid() ? std::optional(due) : std::nullopt;
            };
        };
        auto weekday = [](int day) {
            return [day](const QDateTime &now) -> std::optional<QDateTime> {
                const QDateTime due = LocalCalendar::nextWeekdayAt(now, day, kMorningHour);
                return due.isValid() ? std::optional(due) : std::nullopt;
            };
        };
        return QList<DuePhrase> {
            {QStringLiteral("next week"), daysAhead(7)},
            {QStringLiteral("tomorrow"), daysAhead(1)},
            {QStringLiteral("tonight"), todayAt(20, 0)},
            {QStringLiteral("today"), todayAt(23, 59)},
            {QStringLiteral("monday"), weekday(Qt::Monday)},
            {QStringLiteral("tuesday"), weekday(Qt::Tuesday)},
            {QStringLiteral("wednesday"), weekday(Qt::Wednesday)},
            {QStringLiteral("thursday"), weekday(Qt::Thursday)},
            {QStringLiteral("friday"), weekday(Qt::Friday)},
            {QStringLiteral("saturday"), weekday(Qt::Saturday)},
            {QStringLiteral("sunday"), weekday(Qt::Sunday)},
        };
    }();
    return rows;
}
