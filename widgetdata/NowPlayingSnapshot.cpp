/*
 * Converts a snapshot to compact JSON and back. Encoding tests the two times before it writes
 * anything, and decoding checks the type of all nine keys before it fills a field, so a caller
 * gets a complete result or none. Both directions pass sampledAt through ReferenceDate; texts are
 * bounded only when decoding.
 */
#include "NowPlayingSnapshot.h"

#include "core/JsonWriter.h"
#include "core/ReferenceDate.h"
#include "core/TextBounds.h"

#include <QJsonObject>
#include <cmath>

std::optional<QByteArray> NowPlayingSnapshot::encode() const
{
    if (!std::isfinite(elapsed) || !std::isfinite(duration))
        return std::nullopt;
    JsonWriter writer;
    writer.beginObject()
        .field(u"title", title)
        .field(u"artist", artist)
        .field(u"sourceName", sourceName)
        .field(u"isPlaying", isPlaying)
        .field(u"elapsed", elapsed)
        .field(u"duration", duration)
        .field(u"sampledAt", ReferenceDate::fromDateTime(sampledAt))
        .field(u"accentHex", accentHex)
        .field(u"hasArtwork", hasArtwork)
        .endObject();
    return writer.text();
}

std::optional<NowPlayingSnapshot> NowPlayingSnapshot::decode(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    // An absent key reads as Undefined, which equals none of the types asked for, so one
    // comparison rejects missing and mistyped keys alike.
    const auto has
        = [&](const char *key, QJsonValue::Type type) { return object.value(QLatin1String(key)).type() == type; };
    for (const char *key : {"title", "artist", "sourceName", "accentHex"}) {
        if (!has(key, QJsonValue::String))
            return std::nullopt;
    }
    for (const char *key : {"isPlaying", "hasArtwork"}) {
        if (!has(key, QJsonValue::Bool))
            return std::nullopt;
    }
    // JSON has a single number type, so a whole number such as 180 passes as Double too.
    for (const char *key : {"elapsed", "duration", "sampledAt"}) {
        if (!has(key, QJsonValue::Double))
            return std::nullopt;
    }
    NowPlayingSnapshot snapshot;
    // An overlong text is shortened here, not rejected, so it does not cost the widget the whole
    // snapshot.
    snapshot.title = TextBounds::cut(object.value(u"title").toString(), TextBounds::Kind::Name);
    snapshot.artist = TextBounds::cut(object.value(u"artist").toString(), TextBounds::Kind::Name);
    snapshot.sourceName = TextBounds::cut(object.value(u"sourceName").toString(), TextBounds::Kind::Name);
    snapshot.isPlaying = object.value(u"isPlaying").toBool();
    snapshot.elapsed = object.value(u"elapsed").toDouble();
    snapshot.duration = object.value(u"duration").toDouble();
    // Counted from 2001-01-01 UTC: 86400 stands for midnight UTC on 2001-01-02.
    snapshot.sampledAt = ReferenceDate::toDateTime(object.value(u"sampledAt").toDouble());
    snapshot.accentHex = TextBounds::cut(object.value(u"accentHex").toString(), TextBounds::Kind::Name);
    snapshot.hasArtwork = object.value(u"hasArtwork").toBool();
    return snapshot;
}
