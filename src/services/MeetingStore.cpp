/*
 * Keeps finished meetings on disk as one JSON file each and reads them back. Writing encodes a
 * session and places it under a name derived from its identifier; loading walks the folder,
 * decodes what it can and sorts the result. Decoding takes a file whole or not at all. Nothing is
 * remembered between calls, and the caller passes the folder in.
 */
#include "services/MeetingStore.h"

#include "core/JsonWriter.h"
#include "core/Paths.h"
#include "core/PrivateFile.h"
#include "core/ReferenceDate.h"
#include "core/StoredFile.h"
#include "core/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

QString MeetingSession::transcript() const
{
    QStringList texts;
    texts.reserve(lines.size());
    for (const MeetingLine &line : lines)
        texts << line.text;
    return texts.join(QLatin1Char('\n'));
}

namespace {

std::optional<MeetingLine> decodeLine(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue at = object.value(QLatin1String("at"));
    const QJsonValue text = object.value(QLatin1String("text"));
    // toObject() gives an empty object for any other kind of value, so the lookups above may run
    // before the kind is checked. An `at` of 12 is accepted, the string "12" is not.
    if (!value.isObject() || !id.isString() || !at.isDouble() || !text.isString())
        return std::nullopt;
    const std::optional<QUuid> uuid = Uuid::read(id.toString());
    if (!uuid)
        return std::nullopt;
    return MeetingLine {*uuid, at.toDouble(), text.toString()};
}

} // namespace

namespace MeetingStore {

namespace {

// Hours of transcript take a few MiB.
constexpr qint64 kMaxSessionBytes = 64 * 1024 * 1024;

} // namespace

QString folder()
{
    return Paths::applicationSupport() + QStringLiteral("/Meetings");
}

QByteArray encode(const MeetingSession &session)
{
    JsonWriter json(JsonWriter::Slash::Escaped);
    json.beginObject()
        .field(u"id", Uuid::text(session.id))
        .field(u"title", session.title)
        .field(u"startedAt", ReferenceDate::fromDateTime(session.startedAt))
        .field(u"duration", session.duration)
        .key(u"lines")
        .beginArray();
    for (const MeetingLine &line : session.lines)
        json.beginObject()
            .field(u"id", Uuid::text(line.id))
            .field(u"at", line.at)
            .field(u"text", line.text)
            .endObject();
    json.endArray();
    // The key is left out when there is no summary. An empty summary is still written, so the two
    // stay distinct when read back.
    if (session.summary)
        json.field(u"summary", *session.summary);
    json.endObject();
    return json.text();
}

std::optional<MeetingSession> decode(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue title = object.value(QLatin1String("title"));
    const QJsonValue startedAt = object.value(QLatin1String("startedAt"));
    const QJsonValue duration = object.value(QLatin1String("duration"));
    const QJsonValue lines = object.value(QLatin1String("lines"));
    const QJsonValue summary = object.value(QLatin1String("summary"));
    // These five must be present with the right kind; an empty `lines` array is accepted. Any new
    // required key would make the files already stored unreadable.
    if (!id.isString() || !title.isString() || !startedAt.isDouble() || !duration.isDouble() || !lines.isArray())
        return std::nullopt;
    // A missing summary and a null one both mean none, but a value such as a number rejects the
    // file.
    if (!summary.isUndefined() && !summary.isNull() && !summary.isString())
        return std::nullopt;
    const std::optional<QUuid> uuid = Uuid::read(id.toString());
    if (!uuid)
        return std::nullopt;
    MeetingSession session;
    session.id = *uuid;
    session.title = title.toString();
    session.startedAt = ReferenceDate::toDateTime(startedAt.toDouble());
    session.duration = duration.toDouble();
    for (const QJsonValue &value : lines.toArray()) {
        const std::optional<MeetingLine> line = decodeLine(value);
        // One bad line rejects the whole session, so a transcript is not shown with a silent gap.
        if (!line)
            return std::nullopt;
        session.lines << *line;
    }
    if (summary.isString())
        session.summary = summary.toString();
    return session;
}

QString fileName(const QUuid &id)
{
    return Uuid::text(id) + QStringLiteral(".json");
}

QList<MeetingSession> load(const QString &folder)
{
    QList<MeetingSession> sessions;
    const QDir dir(folder);
    // Whatever else sits under a session's name (a FIFO, a device link, a folder) is listed too,
    // to be set aside.
    const QDir::Filters entries = QDir::Files | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden;
    for (const QString &name : dir.entryList(entries, QDir::Unsorted)) {
        // Only the part after the last dot counts, and its case matters: "a.b.json" is taken,
        // "a.JSON" and "a.json.tmp" are not.
        if (QFileInfo(name).suffix() != QLatin1String("json"))
            continue;
        // An entry that gives no bytes is passed over, so one bad file does not cost the others.
        const std::optional<QByteArray> bytes = StoredFile::take(dir.filePath(name), {kMaxSessionBytes});
        if (!bytes)
            continue;
        // The identifier comes from the contents and is not compared with the file's name. A copy
        // under another name therefore loads as a second session, and remove() deletes only the
        // file named after the identifier.
        if (std::optional<MeetingSession> session = decode(*bytes))
            sessions << std::move(*session);
    }
    // The controller relies on this order: it takes the first session of its merged list as the
    // last meeting. The comparison must stay strict, as the sort requires equal starts to compare
    // false both ways.
    std::stable_sort(sessions.begin(), sessions.end(),
        [](const MeetingSession &a, const MeetingSession &b) { return a.startedAt > b.startedAt; });
    return sessions;
}

bool write(const QString &folder, const MeetingSession &session)
{
    // Transcripts are private: the folder is 0700 and the file is a 0600 temporary renamed in.
    QString error;
    // The folder is ensured on each write, not just at startup, and nothing is placed when that
    // fails. The error text is dropped; callers learn only true or false.
    return Paths::ensurePrivateDir(folder, &error)
        && PrivateFile::place(
            QDir(folder).filePath(fileName(session.id)), encode(session), PrivateFile::Replace::Always, &error);
}

void remove(const QString &folder, const QUuid &id)
{
    // The name comes from the parsed identifier, never from text read out of a file.
    QFile::remove(QDir(folder).filePath(fileName(id)));
}

} // namespace MeetingStore
