// One text the clipboard history recorded, and its stored form.
#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <optional>

class JsonWriter;

struct ClipboardEntry
{
    QUuid id; // fresh for every recording
    QString text; // trimmed, at most 8000 grapheme clusters
    QDateTime copiedAt;
    bool pinned = false;

    // "1 character", "3 characters", or "N lines" when the text has line feeds (CR LF is one
    // character and no line break here).
    QString shapeText() const;
    // The text on one line: runs of white space and line breaks become one space.
    QString preview() const;

    // {"id","text","copiedAt","pinned"}: upper-case id, 2001 seconds.
    void write(JsonWriter &writer) const;
    // Nothing when "id", "text" or "copiedAt" is missing or malformed; a missing or null
    // "pinned" reads as false.
    static std::optional<ClipboardEntry> read(const QJsonValue &element);

    bool operator==(const ClipboardEntry &) const = default;
};
