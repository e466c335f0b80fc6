/*
 * Turns one recorded text into the labels that describe it, and into the JSON object that stores
 * it and back. write() and read() must agree on the field names and on the forms of id and time,
 * or stored entries are rejected. read() passes the text through kept(), so a longer stored text
 * comes back shortened.
 */
#include "services/ClipboardEntry.h"

#include "core/Graphemes.h"
#include "core/JsonWriter.h"
#include "core/ReferenceDate.h"
#include "core/Uuid.h"

#include <QJsonObject>

QString ClipboardEntry::shapeText() const
{
    // A line feed is a grapheme cluster of its own unless a carriage return precedes it.
    qsizetype pieces = 1;
    // For "a\r\nb\nc" only the second line feed counts, which gives "2 lines".
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\n' && (i == 0 || text.at(i - 1) != u'\r'))
            ++pieces;
    }
    if (pieces >= 2)
        return QStringLiteral("%1 lines").arg(pieces);
    const qsizetype characters = Graphemes::count(text);
    return QStringLiteral("%1 character%2").arg(characters).arg(characters == 1 ? "" : "s");
}

QString ClipboardEntry::preview(qsizetype most) const
{
    // As QString::simplified(), stopping once `most` is reached.
    QString line;
    line.reserve(std::min(text.size(), most));
    // A space is only remembered here and added before the next visible character, so none leads
    // or trails.
    bool space = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            space = !line.isEmpty();
            continue;
        }
        // A pending space needs room too: with `most` at 3, "a b c" stops at "a b".
        if (line.size() + (space ? 2 : 1) > most)
            break;
        if (space)
            line += u' ';
        space = false;
        line += c;
    }
    // The limit can fall between the halves of a surrogate pair; the lone first half is dropped.
    if (!line.isEmpty() && line.back().isHighSurrogate())
        line.chop(1);
    return line;
}

void ClipboardEntry::write(JsonWriter &writer) const
{
    writer.beginObject()
        .field(u"id", Uuid::text(id))
        .field(u"text", text)
        .field(u"copiedAt", ReferenceDate::fromDateTime(copiedAt))
        .field(u"pinned", pinned)
        .endObject();
}

QString ClipboardEntry::kept(const QString &text)
{
    return StoredKeys::kept(StoredKeys::kClipboardHistory, text);
}

std::optional<ClipboardEntry> ClipboardEntry::read(const QJsonValue &element)
{
    if (!element.isObject())
        return std::nullopt;
    const QJsonObject object = element.toObject();
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue text = object.value(QLatin1String("text"));
    const QJsonValue copiedAt = object.value(QLatin1String("copiedAt"));
    const QJsonValue pinned = object.value(QLatin1String("pinned"));
    if (!id.isString() || !text.isString() || !copiedAt.isDouble())
        return std::nullopt;
    // A pinned value of another type rejects the whole entry, not just the flag.
    if (!pinned.isUndefined() && !pinned.isNull() && !pinned.isBool())
        return std::nullopt;
    const std::optional<QUuid> uuid = Uuid::read(id.toString());
    if (!uuid)
        return std::nullopt;
    ClipboardEntry entry;
    entry.id = *uuid;
    entry.text = kept(text.toString());
    entry.copiedAt = ReferenceDate::toDateTime(copiedAt.toDouble());
    entry.pinned = pinned.toBool(false);
    return entry;
}
