// The stored JSON-string form of list values in the preferences ("todoItems", the clipboard
// history): the value is a JSON string whose text is the compact JSON that JsonWriter wrote,
// keys in the format's order. A preferences file cannot hold raw bytes, and a string keeps
// the exact text (key order, numbers) that a parsed tree would not.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace StoredJson {

// The value to store for `json`.
QJsonValue encode(const QByteArray &json);
// The JSON text a stored value holds; nothing when it is not a string.
std::optional<QByteArray> text(const QJsonValue &stored);

} // namespace StoredJson

// An array kept in the stored JSON-string form under one key of the standard preferences,
// read element by element: an element that does not decode is left out instead of emptying
// the whole list, with one log line, and the original value is kept once under
// "<key>.unreadable" before the first write over it.
class StoredJsonArray
{
public:
    // The most values (strings, numbers, arrays, objects, keys) and the deepest nesting a stored
    // list may hold, as for the preferences file itself: a list that passes is parsed in memory
    // of the order of its text, and one that does not is read as unreadable.
    static constexpr qint64 kMaxValues = 100'000;
    static constexpr int kMaxDepth = 32;

    explicit StoredJsonArray(QString key);

    QString key() const { return m_key; }
    QString unreadableKey() const { return m_key + QStringLiteral(".unreadable"); }

    template<class T> struct Loaded
    {
        QList<T> items;
        // Some of the stored value could not be read (an element, or the whole value).
        bool damaged = false;
    };

    // Nothing when the key holds no value. `decode` takes one element and returns an
    // std::optional<T>, empty for an element it cannot read.
    template<class T, class Decode> std::optional<Loaded<T>> load(Decode decode)
    {
        const std::optional<QJsonArray> elements = storedElements();
        if (!elements)
            return std::nullopt;
        Loaded<T> loaded;
        qsizetype rejected = 0;
        for (const QJsonValue &element : *elements) {
            if (std::optional<T> item = decode(element))
                loaded.items << std::move(*item);
            else
                ++rejected;
        }
        if (rejected > 0)
            noteDamage(rejected, elements->size());
        loaded.damaged = m_damaged.has_value();
        return loaded;
    }

    // Stores `json`, first keeping a damaged value found by load() under unreadableKey().
    bool save(const QByteArray &json);

private:
    // The elements of the stored array; an empty list (and the value marked damaged) when
    // the value is not the stored form of an array.
    std::optional<QJsonArray> storedElements();
    void noteDamage(qsizetype rejected, qsizetype total);

    QString m_key;
    // The value as load() found it, while it held something unreadable and was not kept yet.
    std::optional<QJsonValue> m_damaged;
};
