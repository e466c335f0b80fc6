// One text the clipboard history recorded, and its stored form.
#pragma once

#include "services/StoredKeys.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <optional>

class JsonWriter;

struct ClipboardEntry
{
    // Its stored key's limits (StoredKeys::kClipboardHistory): however the characters are made
    // (a letter can carry any number of marks), a text holds at most kMaxTextLength UTF-16 code
    // units, so what an entry costs is bounded too.
    static constexpr qsizetype kMaxCharacters = StoredKeys::kClipboardHistory.maxCharacters;
    static constexpr qsizetype kMaxTextLength = StoredKeys::kClipboardHistory.maxUnits;

    QUuid id; // fresh for every recording
    QString text; // trimmed, at most kMaxCharacters grapheme clusters and kMaxTextLength code units
    QDateTime copiedAt;
    bool pinned = false;

    // "1 character", "3 characters", or "N lines" when the text has line feeds (CR LF is one
    // character and no line break here).
    QString shapeText() const;
    // The text on one line: runs of white space and line breaks become one space; at most
    // `most` UTF-16 code units of it, never ending inside a surrogate pair.
    QString preview(qsizetype most = kMaxTextLength) const;

    // {"id","text","copiedAt","pinned"}: upper-case id, 2001 seconds.
    void write(JsonWriter &writer) const;
    // The start of `text` an entry keeps: within both limits.
    static QString kept(const QString &text);

    // Nothing when "id", "text" or "copiedAt" is missing or malformed; a missing or null
    // "pinned" reads as false. A longer text than an entry keeps is cut as it is read.
    static std::optional<ClipboardEntry> read(const QJsonValue &element);

    bool operator==(const ClipboardEntry &) const = default;
};
