// The stored JSON-string form of list values in the preferences ("todoItems", the clipboard
// history): the value is a JSON string whose text is the compact JSON that JsonWriter wrote,
// keys in the format's order. A preferences file cannot hold raw bytes, and a string keeps
// the exact text (key order, numbers) that a parsed tree would not.
#pragma once

#include "core/Defaults.h"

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
// "<key>.unreadable" before the first write over it. An element read shortened (a text over
// its limit) has the whole stored value kept in a file (KeptCopy) before anything is written
// over it; when that cannot be done, nothing is written over it. A list is never written
// that its reader would refuse.
class StoredJsonArray
{
public:
    // The most values (strings, numbers, arrays, objects, keys) and the deepest nesting a stored
    // list may hold unless its key says otherwise: a list that passes is parsed in memory of the
    // order of its text, and one that does not is read as unreadable.
    static constexpr qint64 kMaxValues = Defaults::kMaxValues;
    static constexpr int kMaxDepth = Defaults::kMaxDepth;

    // `what`: the list as the user knows it, the start of its kept copy's name.
    explicit StoredJsonArray(QString key, qint64 maxValues = kMaxValues, int maxDepth = kMaxDepth,
        QString what = {});

    QString key() const { return m_key; }
    QString unreadableKey() const { return m_key + QStringLiteral(".unreadable"); }

    template<class T> struct Loaded
    {
        QList<T> items;
        // Some of the stored value could not be read (an element, or the whole value).
        bool damaged = false;
        // Some elements were read shortened.
        bool cut = false;
    };

    // Nothing when the key holds no value. `decode` takes one element and returns an
    // std::optional<T>, empty for an element it cannot read; `wasCut(element, item)` tells an
    // element read shortened, whose whole stored value is then kept (keptAs(), notKept()).
    template<class T, class Decode, class WasCut> std::optional<Loaded<T>> load(Decode decode, WasCut wasCut)
    {
        const std::optional<QJsonArray> elements = storedElements();
        if (!elements)
            return std::nullopt;
        Loaded<T> loaded;
        qsizetype rejected = 0;
        qsizetype cut = 0;
        for (const QJsonValue &element : *elements) {
            if (std::optional<T> item = decode(element)) {
                cut += wasCut(element, *item) ? 1 : 0;
                loaded.items << std::move(*item);
            } else {
                ++rejected;
            }
        }
        if (rejected > 0)
            noteDamage(rejected, elements->size());
        if (cut > 0)
            keepWhole(cut);
        // Nothing of it could be read: it is kept whole in a file too, where the user can find it.
        if (m_damaged && loaded.items.isEmpty())
            keepUnreadable();
        loaded.damaged = m_damaged.has_value();
        loaded.cut = cut > 0;
        return loaded;
    }
    template<class T, class Decode> std::optional<Loaded<T>> load(Decode decode)
    {
        return load<T>(decode, [](const QJsonValue &, const T &) { return false; });
    }

    // The list passes its reader's limits.
    bool fits(const QByteArray &json) const;
    // Stores `json`, first keeping a damaged value found by load() under unreadableKey(). Writes
    // nothing, and says so in the log, for a list that does not fit() or while a value read
    // shortened could not be kept whole.
    bool save(const QByteArray &json);

    // Where the stored value load() read shortened, or could not read at all, is kept whole.
    std::optional<QString> keptAs() const { return m_keptAs; }
    // The kept value could not be read at all (rather than read shortened).
    bool keptUnreadable() const { return m_keptUnreadable; }
    // Why it could not be kept; nothing is written over it while this is set.
    std::optional<QString> notKept() const { return m_notKept; }

private:
    void keepWhole(qsizetype cut);
    void keepUnreadable();

    // The elements of the stored array; an empty list (and the value marked damaged) when
    // the value is not the stored form of an array.
    std::optional<QJsonArray> storedElements();
    void noteDamage(qsizetype rejected, qsizetype total);

    QString m_key;
    qint64 m_maxValues;
    int m_maxDepth;
    QString m_what;
    std::optional<QString> m_keptAs;
    std::optional<QString> m_notKept;
    bool m_keptUnreadable = false;
    // The value as load() found it, while it held something unreadable and was not kept yet.
    std::optional<QJsonValue> m_damaged;
};
