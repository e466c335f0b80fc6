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
    explicit StoredJsonArray(QString key, qint64 maxValues = kMaxValues, int maxDepth = kMaxDepth, QString what = {});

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

    // What a stored value reads as, worked out from the value alone: on any thread, so that a
    // long list can be read off the main thread (read(), then finish() on the store's thread).
    template<class T> struct Read
    {
        QJsonValue stored;
        QList<T> items;
        // Why nothing of it could be read; empty when it is an array.
        QString unreadable;
        qsizetype total = 0;
        qsizetype rejected = 0;
        qsizetype cut = 0;
    };

    // Nothing when the key holds no value. `decode` takes one element and returns an
    // std::optional<T>, empty for an element it cannot read; `wasCut(element, item)` tells an
    // element read shortened, whose whole stored value is then kept (keptAs(), notKept()).
    template<class T, class Decode, class WasCut> std::optional<Loaded<T>> load(Decode decode, WasCut wasCut)
    {
        const Defaults &defaults = Defaults::standard();
        if (!defaults.hasStoredValue(m_key))
            return std::nullopt;
        return finish(read<T>(defaults.storedValue(m_key), m_maxValues, m_maxDepth, decode, wasCut));
    }
    template<class T, class Decode> std::optional<Loaded<T>> load(Decode decode)
    {
        return load<T>(decode, [](const QJsonValue &, const T &) { return false; });
    }

    // The value `stored` read element by element, as load() reads the key's value.
    template<class T, class Decode, class WasCut>
    static Read<T> read(const QJsonValue &stored, qint64 maxValues, int maxDepth, Decode decode, WasCut wasCut)
    {
        Read<T> result;
        result.stored = stored;
        const std::optional<QJsonArray> elements = parse(stored, maxValues, maxDepth, result.unreadable);
        if (!elements)
            return result;
        result.total = elements->size();
        result.items.reserve(result.total);
        for (const QJsonValue &element : *elements) {
            if (std::optional<T> item = decode(element)) {
                result.cut += wasCut(element, *item) ? 1 : 0;
                result.items << std::move(*item);
            } else {
                ++result.rejected;
            }
        }
        return result;
    }

    // What load() does once the value is read: damage noted and logged, a value read
    // shortened or not at all kept whole (from the value that was read).
    template<class T> Loaded<T> finish(Read<T> done)
    {
        m_damaged.reset();
        if (!done.unreadable.isEmpty())
            noteUnreadable(done.stored, done.unreadable);
        Loaded<T> loaded;
        loaded.items = std::move(done.items);
        if (done.rejected > 0)
            noteDamage(done.stored, done.rejected, done.total);
        if (done.cut > 0)
            keepWhole(done.stored, done.cut);
        // Nothing of it could be read: it is kept whole in a file too, where the user can find it.
        if (m_damaged && loaded.items.isEmpty())
            keepUnreadable();
        loaded.damaged = m_damaged.has_value();
        loaded.cut = done.cut > 0;
        return loaded;
    }

    // The list passes its reader's limits.
    bool fits(const QByteArray &json) const;
    // Stores `json`, first keeping a damaged value found by load() under unreadableKey(). Writes
    // nothing, and says so in the log, for a list that does not fit() or while a value read
    // shortened could not be kept whole.
    bool save(const QByteArray &json);

    // A list made ready to store: on any thread, so that a long one costs its owner's thread
    // nothing of its length (prepare(), then save() on the store's thread).
    struct Prepared
    {
        QJsonValue value;
        bool fits = false;
    };
    static Prepared prepare(const QByteArray &json, qint64 maxValues, int maxDepth);
    enum class Write { Now, Soon };
    // As save(json); Soon writes the file within a moment, off this thread (Defaults::applySoon).
    bool save(const Prepared &prepared, Write write);

    // Where the stored value load() read shortened, or could not read at all, is kept whole.
    std::optional<QString> keptAs() const { return m_keptAs; }
    // The kept value could not be read at all (rather than read shortened).
    bool keptUnreadable() const { return m_keptUnreadable; }
    // Why it could not be kept; nothing is written over it while this is set.
    std::optional<QString> notKept() const { return m_notKept; }

private:
    void keepWhole(const QJsonValue &stored, qsizetype cut);
    void keepUnreadable();

    // The elements of the stored array; nothing when the value is not the stored form of an
    // array, with `why` saying so.
    static std::optional<QJsonArray> parse(const QJsonValue &stored, qint64 maxValues, int maxDepth, QString &why);
    void noteUnreadable(const QJsonValue &stored, const QString &why);
    void noteDamage(const QJsonValue &stored, qsizetype rejected, qsizetype total);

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
