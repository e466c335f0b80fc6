// What plays, as the now-playing desktop widget reads it from "nowplaying.json".
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <optional>

struct NowPlayingSnapshot
{
    QString title;
    QString artist;
    QString sourceName;
    bool isPlaying = false;
    double elapsed = 0; // seconds, at sampledAt
    double duration = 0; // seconds
    QDateTime sampledAt; // written as seconds since 2001-01-01 UTC
    QString accentHex; // "#RRGGBB"
    bool hasArtwork = false;

    bool operator==(const NowPlayingSnapshot &) const = default;

    // The nine keys, compact; nothing when elapsed or duration is not finite (the writer
    // would put null, which no reader accepts).
    std::optional<QByteArray> encode() const;
    // Every key is required with its JSON type; a null, a missing key or a wrong type gives
    // nothing. Unknown keys are ignored.
    static std::optional<NowPlayingSnapshot> decode(const QJsonValue &json);
};
