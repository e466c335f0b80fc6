// A read-only, never-failing view over a parsed JSON tree, for loosely specified web answers:
// a missing key, an index out of range or a value of another kind reads as nothing.
#pragma once

#include "core/TextBounds.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

class JSON
{
public:
    // An empty reader: stands for nothing.
    JSON() = default;
    // A reader over `raw`; an undefined value gives an empty reader. Null is a node of its
    // own that no typed read accepts.
    explicit JSON(const QJsonValue &raw);
    // The body parsed as a JSON object or array; an empty reader when it is neither.
    static JSON parse(const QByteArray &body);

    // What parsing a text would build, counted in one pass without building it: every value
    // of a valid document is counted (keys are not values), so these bound what a parse
    // makes. Qt's tree costs far more per container than per byte of text: 15 MiB of "[0],"
    // built 730 MB.
    struct Cost
    {
        qsizetype values = 0;
        qsizetype containers = 0; // arrays and objects
        int depth = 0; // the deepest nesting
    };
    static Cost costOf(const QByteArray &text);

    const std::optional<QJsonValue> &raw() const { return m_raw; }

    // The value under an exact, case-sensitive key of an object; else an empty reader.
    JSON operator[](const QString &key) const;
    // The element at 0 <= index < count of an array; else an empty reader.
    JSON operator[](qsizetype index) const;
    // One reader per element of an array; else an empty list.
    QList<JSON> array() const;

    // A string unchanged, or a number's decimal text (Booleans as "1" and "0"): for what is
    // matched or parsed, never for what is kept or shown.
    std::optional<QString> string() const;
    // string() cut to what a text shown as `kind` keeps (TextBounds): for every text kept.
    std::optional<QString> text(TextBounds::Kind kind) const;
    // A number (Booleans as 1 and 0), or a whole string in the C locale's number syntax with
    // no leading white space.
    std::optional<double> doubleValue() const;
    // A number truncated toward zero (Booleans as 1 and 0), or a string of an optional sign
    // and decimal digits within the 64-bit range.
    std::optional<qint64> intValue() const;
    // A Boolean, or a number that is not zero; strings are false.
    bool boolValue() const;

private:
    std::optional<QJsonValue> m_raw;
};
