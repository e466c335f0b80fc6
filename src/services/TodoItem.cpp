/*
 * Turns a task into its stored JSON object and back, and answers questions about its due date.
 * Reading is strict: one required field missing or of the wrong type rejects the whole task, while
 * the two optional dates may be absent. Titles are cut to the stored limit on the way in, and the
 * due label and the due-today test compare local calendar days.
 */
#include "services/TodoItem.h"

#include "core/IcuFormat.h"
#include "core/JsonWriter.h"
#include "core/LocalCalendar.h"
#include "core/ReferenceDate.h"
#include "core/Uuid.h"

#include <QJsonObject>

namespace {

constexpr auto kWeekdayPattern = "EEE";
constexpr auto kShortDatePattern = "d MMM";

std::optional<QDateTime> readDate(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    return ReferenceDate::toDateTime(value.toDouble());
}

// A missing or null date is none; any other non-number spoils the element.
bool readOptionalDate(const QJsonObject &object, const QString &key, std::optional<QDateTime> &out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    // A failed read leaves `out` empty, just like an absent date; the return value tells the two
    // apart.
    out = readDate(value);
    return out.has_value();
}

} // namespace

QString TodoItem::keptTitle(const QString &title)
{
    return StoredKeys::kept(StoredKeys::kTodoItems, title);
}

std::optional<QString> TodoItem::dueText(const QDateTime &now) const
{
    if (!dueDate)
        return std::nullopt;
    // Counts calendar days, not spans of 24 hours: seen at 23:30, a task due at 00:30 is one day
    // ahead and reads "Tomorrow".
    const qint64 days = LocalCalendar::day(now).daysTo(LocalCalendar::day(*dueDate));
    if (days == 0)
        return QStringLiteral("Today");
    if (days == 1)
        return QStringLiteral("Tomorrow");
    // Stops at 6 because day 7 has the same weekday name as today. Past dates give negative counts
    // and fall through to the short date.
    if (days >= 2 && days <= 6)
        return IcuFormat::date(*dueDate, QString::fromLatin1(kWeekdayPattern));
    return IcuFormat::date(*dueDate, QString::fromLatin1(kShortDatePattern));
}

bool TodoItem::isOverdue(const QDateTime &now) const
{
    // A task due exactly at `now` is not overdue yet. One due earlier today is both overdue and
    // due today.
    return dueDate && *dueDate < now;
}

bool TodoItem::isDueToday(const QDateTime &now) const
{
    return dueDate && LocalCalendar::day(*dueDate) == LocalCalendar::day(now);
}

void TodoItem::write(JsonWriter &writer) const
{
    writer.beginObject()
        .field(u"id", Uuid::text(id))
        .field(u"title", title)
        .field(u"done", done)
        .field(u"favorite", favorite)
        .field(u"createdAt", ReferenceDate::fromDateTime(createdAt));
    // An unset date is left out rather than written as null; read() accepts either.
    if (completedAt)
        writer.field(u"completedAt", ReferenceDate::fromDateTime(*completedAt));
    if (dueDate)
        writer.field(u"dueDate", ReferenceDate::fromDateTime(*dueDate));
    writer.endObject();
}

std::optional<TodoItem> TodoItem::read(const QJsonValue &element)
{
    if (!element.isObject())
        return std::nullopt;
    const QJsonObject object = element.toObject();
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue title = object.value(QLatin1String("title"));
    const QJsonValue done = object.value(QLatin1String("done"));
    const QJsonValue favorite = object.value(QLatin1String("favorite"));
    const std::optional<QDateTime> createdAt = readDate(object.value(QLatin1String("createdAt")));
    // A missing key gives an undefined value, which fails these type tests too.
    if (!id.isString() || !title.isString() || !done.isBool() || !favorite.isBool() || !createdAt)
        return std::nullopt;
    const std::optional<QUuid> uuid = Uuid::read(id.toString());
    if (!uuid)
        return std::nullopt;
    TodoItem item;
    item.id = *uuid;
    item.title = keptTitle(title.toString());
    item.done = done.toBool();
    item.favorite = favorite.toBool();
    item.createdAt = *createdAt;
    // A malformed optional date also rejects the task, instead of quietly dropping the date.
    if (!readOptionalDate(object, QStringLiteral("completedAt"), item.completedAt)
        || !readOptionalDate(object, QStringLiteral("dueDate"), item.dueDate))
        return std::nullopt;
    return item;
}
