#include "core/StoredJson.h"

#include "core/Defaults.h"
#include "core/Log.h"

#include <QJsonDocument>
#include <QJsonParseError>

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

StoredJsonArray::StoredJsonArray(QString key)
    : m_key(std::move(key))
{
}

std::optional<QJsonArray> StoredJsonArray::storedElements()
{
    m_damaged.reset();
    const Defaults &defaults = Defaults::standard();
    if (!defaults.hasStoredValue(m_key))
        return std::nullopt;
    const QJsonValue stored = defaults.storedValue(m_key);
    if (const std::optional<QByteArray> json = StoredJson::text(stored)) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(*json, &error);
        if (error.error == QJsonParseError::NoError && document.isArray())
            return document.array();
    }
    m_damaged = stored;
    Log::failure(QStringLiteral("%1: the stored value could not be read; it is kept under %2 at the next change")
                     .arg(m_key, unreadableKey()));
    return QJsonArray();
}

void StoredJsonArray::noteDamage(qsizetype rejected, qsizetype total)
{
    m_damaged = Defaults::standard().storedValue(m_key);
    Log::failure(QStringLiteral("%1: %2 of %3 stored elements could not be read and are left out; the stored "
                                "value is kept under %4 at the next change")
                     .arg(m_key)
                     .arg(rejected)
                     .arg(total)
                     .arg(unreadableKey()));
}

bool StoredJsonArray::save(const QByteArray &json)
{
    Defaults &defaults = Defaults::standard();
    if (m_damaged) {
        // Kept once: a later damaged load keeps its own value again.
        if (!defaults.setValue(unreadableKey(), *m_damaged))
            return false;
        m_damaged.reset();
    }
    return defaults.setValue(m_key, StoredJson::encode(json));
}
