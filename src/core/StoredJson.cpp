/*
 * Keeps a JSON array as a string value in the preferences and protects stored data that could not
 * be fully read. Loading parses the string within limits on value count and depth, then notes what
 * was rejected or shortened. Those notes steer the next save: a damaged value is written under a
 * second key along with the new list, and a shortened one that could not be copied to a file
 * blocks saving. The parsing and preparing steps are static and use no members, while finishing a
 * load and saving change the object's state.
 */
#include "core/StoredJson.h"

#include "core/Defaults.h"
#include "core/JsonBounds.h"
#include "core/JsonWriter.h"
#include "core/KeptCopy.h"
#include "core/Log.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <utility>

namespace StoredJson {

QJsonValue encode(const QByteArray &json)
{
    return QJsonValue(QString::fromUtf8(json));
}

std::optional<QByteArray> text(const QJsonValue &stored)
{
    if (!stored.isString())
        return std::nullopt;
    return stored.toString().toUtf8();
}

} // namespace StoredJson

// The fallback name reads m_key, not the parameter, which has been moved from by then. This relies
// on m_key being declared before m_what.
StoredJsonArray::StoredJsonArray(QString key, qint64 maxValues, int maxDepth, QString what)
    : m_key(std::move(key))
    , m_maxValues(maxValues)
    , m_maxDepth(maxDepth)
    , m_what(what.isEmpty() ? m_key : std::move(what))
{
}

// Called by finish() when damage left no items at all. It does nothing once a copy exists or an
// earlier one failed.
void StoredJsonArray::keepUnreadable()
{
    if (m_keptAs || m_notKept || !m_damaged)
        return;
    // Its text when it is one, else the value as JSON; a failure here leaves the copy kept
    // under unreadableKey() at the next change.
    const std::optional<QByteArray> text = StoredJson::text(*m_damaged);
    QByteArray bytes;
    if (text) {
        bytes = *text;
    } else {
        JsonWriter writer;
        writer.value(*m_damaged);
        bytes = writer.text();
    }
    // The reason for a failure is not stored in m_notKept, so saving stays possible: m_damaged
    // still holds the value for the next save.
    QString why;
    m_keptAs = KeptCopy::keep(m_what, QStringLiteral("json"), bytes, &why);
    m_keptUnreadable = m_keptAs.has_value();
}

bool StoredJsonArray::fits(const QByteArray &json) const
{
    const JsonBounds::Shape shape = JsonBounds::measure(json);
    return shape.values <= m_maxValues && shape.depth <= m_maxDepth;
}

// Handles elements that were read but shortened. Unlike the rejected ones, these would lose text
// at the next save, so the whole stored text goes to a file first.
void StoredJsonArray::keepWhole(const QJsonValue &stored, qsizetype cut)
{
    if (m_keptAs || m_notKept)
        return;
    const std::optional<QByteArray> text = StoredJson::text(stored);
    if (!text)
        return;
    QString why;
    m_keptAs = KeptCopy::keep(m_what, QStringLiteral("json"), *text, &why);
    if (m_keptAs) {
        Log::failure(QStringLiteral("%1: %2 stored elements hold more than is kept and are shortened; the stored "
                                    "list is kept whole as %3")
                         .arg(m_key)
                         .arg(cut)
                         .arg(*m_keptAs));
    } else {
        // From here on save() refuses to write, which leaves the full list in the preferences as
        // the only complete one.
        m_notKept = why;
        Log::failure(QStringLiteral("%1: %2 stored elements hold more than is kept, and the list cannot be kept "
                                    "whole (%3); it is not written over")
                         .arg(m_key)
                         .arg(cut)
                         .arg(why));
    }
}

std::optional<QJsonArray> StoredJsonArray::parse(const QJsonValue &stored, qint64 maxValues, int maxDepth, QString &why)
{
    // Set in advance to cover a value that is not a string, a syntax error and a document that is
    // not an array. Success clears it, and finish() takes an empty reason to mean that the value
    // was readable.
    why = QStringLiteral("the stored value could not be read");
    if (std::optional<QByteArray> json = StoredJson::text(stored)) {
        // What the parsed list costs is bounded before it is built, as the file's own values
        // are: a text of millions of tiny arrays would take many times its size.
        const JsonBounds::Shape shape = JsonBounds::measureAndMendNumbers(*json);
        // A list exactly at either limit still passes, as it does in fits() and prepare(), so what
        // can be saved under the same limits is not refused here for its size.
        if (shape.values > maxValues || shape.depth > maxDepth) {
            why = QStringLiteral("the stored value holds more than %1 values or nests deeper than %2 levels")
                      .arg(maxValues)
                      .arg(maxDepth);
        } else {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(*json, &error);
            if (error.error == QJsonParseError::NoError && document.isArray()) {
                why.clear();
                return document.array();
            }
        }
    }
    return std::nullopt;
}

void StoredJsonArray::noteUnreadable(const QJsonValue &stored, const QString &why)
{
    // Only remembers the value; nothing is written to the preferences until save() runs.
    m_damaged = stored;
    Log::failure(QStringLiteral("%1: %2; it is kept under %3 at the next change").arg(m_key, why, unreadableKey()));
}

// For an array that parsed but had elements the decoder rejected. The whole original is
// remembered, not just those elements, since the next save writes only the items that survived.
void StoredJsonArray::noteDamage(const QJsonValue &stored, qsizetype rejected, qsizetype total)
{
    m_damaged = stored;
    Log::failure(QStringLiteral("%1: %2 of %3 stored elements could not be read and are left out; the stored "
                                "value is kept under %4 at the next change")
                     .arg(m_key)
                     .arg(rejected)
                     .arg(total)
                     .arg(unreadableKey()));
}

bool StoredJsonArray::save(const QByteArray &json)
{
    return save(prepare(json, m_maxValues, m_maxDepth), Write::Now);
}

// Limits come in as arguments because no object is at hand; pass those of the list that will save
// the result, since save() trusts the `fits` flag and does not measure again.
StoredJsonArray::Prepared StoredJsonArray::prepare(const QByteArray &json, qint64 maxValues, int maxDepth)
{
    const JsonBounds::Shape shape = JsonBounds::measure(json);
    const bool fits = shape.values <= maxValues && shape.depth <= maxDepth;
    // A list over the limits carries a null value, which save() must not store; the flag makes it
    // return before that.
    return {fits ? StoredJson::encode(json) : QJsonValue(), fits};
}

// Both refusals come before m_damaged is touched, so a rejected save still leaves the damaged
// value to be kept by a later one.
bool StoredJsonArray::save(const Prepared &prepared, Write write)
{
    if (m_notKept) {
        Log::failure(
            QStringLiteral("%1 not saved: the stored list is not written over until it can be kept whole").arg(m_key));
        return false;
    }
    if (!prepared.fits) {
        Log::failure(QStringLiteral("%1 not saved: it would hold more than %2 values or nest deeper than %3 levels, "
                                    "which its reader refuses")
                         .arg(m_key)
                         .arg(m_maxValues)
                         .arg(m_maxDepth));
        return false;
    }
    std::vector<Defaults::Change> changes;
    if (m_damaged) {
        // Kept once (a later damaged load keeps its own value again), in the same write that
        // replaces it: the file never holds both at once.
        changes.push_back({unreadableKey(), *std::exchange(m_damaged, std::nullopt)});
    }
    changes.push_back({m_key, prepared.value});
    Defaults &defaults = Defaults::standard();
    if (write == Write::Soon) {
        defaults.applySoon(changes);
        // True here means that the change was handed over, not that the file has been written;
        // only Write::Now reports the result of the write.
        return true;
    }
    return defaults.apply(changes);
}
