/*
 * Turns to-do rows into JSON and back, and is strict on reading: a value of the wrong type rejects
 * its row, and one rejected row rejects the whole list. decodeList hands the array elements to
 * decode, which has readId check the form of the id before a row is built. encodeList leaves unset
 * optionals out, and decode reads a missing key back as unset.
 */
#include "WidgetTodoItem.h"

#include "core/JsonWriter.h"
#include "core/TextBounds.h"
#include "core/Uuid.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// The canonical 8-4-4-4-12 text only: QUuid also takes braces and other forms.
std::optional<QUuid> readId(const QJsonValue &value)
{
    // \z matches only at the very end, so an id followed by a newline fails too; $ would let it
    // through.
    static const QRegularExpression canonical(
        QStringLiteral("\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    if (!value.isString() || !canonical.match(value.toString()).hasMatch())
        return std::nullopt;
    return QUuid::fromString(value.toString());
}

} // namespace

std::optional<WidgetTodoItem> WidgetTodoItem::decode(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    const auto id = readId(object.value(u"id"));
    const QJsonValue title = object.value(u"title");
    const QJsonValue done = object.value(u"done");
    const QJsonValue favorite = object.value(u"favorite");
    // A missing key gives an undefined value, which fails its type check just as a wrong type
    // does, so the required keys need no separate test for presence.
    if (!id || !title.isString() || !done.isBool() || !favorite.isBool())
        return std::nullopt;
    WidgetTodoItem item;
    item.id = *id;
    item.title = TextBounds::cut(title.toString(), TextBounds::Kind::Line);
    item.done = done.toBool();
    item.favorite = favorite.toBool();
    // Optional keys: missing or null is absent, any other wrong type fails the row.
    const QJsonValue dueText = object.value(u"dueText");
    if (dueText.isString())
        item.dueText = TextBounds::cut(dueText.toString(), TextBounds::Kind::Name);
    else if (!dueText.isUndefined() && !dueText.isNull())
        return std::nullopt;
    // A missing value stays unset instead of becoming false, so encoding the row again leaves the
    // key out.
    const QJsonValue overdue = object.value(u"overdue");
    if (overdue.isBool())
        item.overdue = overdue.toBool();
    else if (!overdue.isUndefined() && !overdue.isNull())
        return std::nullopt;
    return item;
}

std::optional<QList<WidgetTodoItem>> WidgetTodoItem::decodeList(const QJsonValue &json)
{
    if (!json.isArray())
        return std::nullopt;
    QList<WidgetTodoItem> items;
    for (const QJsonValue &element : json.toArray()) {
        auto item = decode(element);
        // The rows decoded so far are dropped here, so a caller never gets part of a list.
        if (!item)
            return std::nullopt;
        items << std::move(*item);
    }
    return items;
}

QByteArray WidgetTodoItem::encodeList(const QList<WidgetTodoItem> &items)
{
    JsonWriter writer;
    writer.beginArray();
    for (const WidgetTodoItem &item : items) {
        writer.beginObject()
            .field(u"id", Uuid::text(item.id))
            .field(u"title", item.title)
            .field(u"done", item.done)
            .field(u"favorite", item.favorite);
        if (item.dueText)
            writer.field(u"dueText", *item.dueText);
        // This tests whether a value is held, not the value itself: an overdue of false is still
        // written.
        if (item.overdue)
            writer.field(u"overdue", *item.overdue);
        writer.endObject();
    }
    writer.endArray();
    return writer.text();
}
