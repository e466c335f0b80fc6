// A value of a JSON object read from a file: a long string is kept as its checked JSON text and
// parsed where it is first read, so that a file holding a list of megabytes stored as text is
// taken in without building that text on the thread that reads the file.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QString>
#include <map>
#include <optional>

class JsonWriter;

class LazyJsonValue
{
public:
    LazyJsonValue() = default;
    explicit LazyJsonValue(QJsonValue value)
        : m_value(std::move(value))
    {
    }

    // The value; a text held unparsed is parsed at the first call, on the calling thread. Each
    // copy parses its own, so a copy handed to another thread is read there.
    const QJsonValue &value() const;
    // Still held as JSON text: reading it would parse it.
    bool isUnparsed() const { return !m_text.isEmpty(); }
    // A text held unparsed is a string, so it is never null.
    bool isNull() const { return !isUnparsed() && m_value.isNull(); }
    // Writes the value; a text not parsed yet goes out as it was read.
    void write(JsonWriter &writer) const;

    // Texts alike are values alike; otherwise the values are compared (and parsed).
    bool operator==(const LazyJsonValue &other) const;

    // The members of the JSON object `text`, each string value of at least `lazyFromBytes` bytes
    // (quotes included) kept unparsed. Nothing when the text does not read as one object whose
    // members are all told apart: a text that is no JSON, or one that names a key twice. The
    // members read are those QJsonDocument::fromJson gives for the whole text.
    static std::optional<std::map<QString, LazyJsonValue>> readObject(QByteArrayView text, qsizetype lazyFromBytes);

    // `text` (a JSON string with its quotes) is one the parser takes, and holds no escape
    // of a lone surrogate: what readObject keeps unparsed.
    static bool isCheckedString(QByteArrayView text);

private:
    mutable QJsonValue m_value {QJsonValue::Undefined};
    // The string's JSON text while it is not parsed yet; empty once it is.
    mutable QByteArray m_text;
};
