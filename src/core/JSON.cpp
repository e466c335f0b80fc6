/*
 * Wraps one optional QJsonValue. Indexing yields another reader, empty when the step fails, so
 * lookups can be chained without checks and only the final typed read tells whether anything was
 * there. Each typed read tests the value's kind in turn, and those that return integers or text
 * try the exact integer before going through double.
 */
#include "core/JSON.h"

#include "core/DecimalText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>
#include <algorithm>
#include <cmath>

namespace {

// Integers that the parser kept exact, without a detour through double.
std::optional<qint64> exactInteger(const QJsonValue &value)
{
    // Qt hands back a LongLong only for numbers it stored as integers. Above 2^53 a double would
    // lose digits: 9007199254740993 would turn into 9007199254740992.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    return std::nullopt;
}

} // namespace

JSON::JSON(const QJsonValue &raw)
{
    if (!raw.isUndefined())
        m_raw = raw;
}

JSON JSON::parse(const QByteArray &body)
{
    // A failed parse gives a null document, which is neither object nor array and so ends as the
    // empty reader.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject())
        return JSON(document.object());
    if (document.isArray())
        return JSON(document.array());
    return {};
}

JSON::Cost JSON::costOf(const QByteArray &text)
{
    // Every value after the first follows a "," or opens a container, so values are at most
    // one more than the two together; a string's own "," and brackets are skipped.
    Cost cost;
    qsizetype commas = 0;
    int depth = 0;
    bool inString = false;
    const char *const end = text.constData() + text.size();
    // Compared with < because a backslash as the last byte makes the skip below step beyond `end`.
    for (const char *c = text.constData(); c < end; ++c) {
        if (inString) {
            // The escaped character is skipped unseen, so \" does not end the string.
            if (*c == '\\')
                ++c;
            else if (*c == '"')
                inString = false;
            continue;
        }
        switch (*c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            ++cost.containers;
            cost.depth = std::max(cost.depth, ++depth);
            break;
        case ']':
        case '}':
            // Held at zero, so stray closing brackets in malformed text cannot hide the depth of
            // what follows.
            depth = std::max(0, depth - 1);
            break;
        case ',':
            ++commas;
            break;
        default:
            break;
        }
    }
    // {"a":[1,2]} has one comma and two containers, giving 4: the object, the array and two
    // numbers. An empty container is overcounted, [] giving 2, which keeps this an upper bound.
    cost.values = 1 + commas + cost.containers;
    return cost;
}

JSON JSON::operator[](const QString &key) const
{
    if (!m_raw || !m_raw->isObject())
        return {};
    const QJsonObject object = m_raw->toObject();
    const auto it = object.constFind(key);
    return it == object.constEnd() ? JSON() : JSON(*it);
}

JSON JSON::operator[](qsizetype index) const
{
    if (!m_raw || !m_raw->isArray())
        return {};
    const QJsonArray array = m_raw->toArray();
    return index >= 0 && index < array.size() ? JSON(array.at(index)) : JSON();
}

QList<JSON> JSON::array() const
{
    QList<JSON> list;
    if (!m_raw || !m_raw->isArray())
        return list;
    for (const QJsonValue &element : m_raw->toArray())
        list << JSON(element);
    return list;
}

std::optional<QString> JSON::string() const
{
    if (!m_raw)
        return std::nullopt;
    if (m_raw->isString())
        return m_raw->toString();
    if (m_raw->isBool())
        return m_raw->toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (m_raw->isDouble()) {
        // Tried first, so large integers keep all their digits.
        if (const auto whole = exactInteger(*m_raw))
            return QString::number(*whole);
        const double number = m_raw->toDouble();
        // Whole numbers read as integers ("12", not "12.0").
        if (number == std::trunc(number) && std::fabs(number) < 9.2e18)
            return QString::number(qint64(number));
        // Reached by fractions and by numbers too large for the qint64 cast above.
        return DecimalText::shortest(number);
    }
    return std::nullopt;
}

std::optional<QString> JSON::text(TextBounds::Kind kind) const
{
    return TextBounds::cut(string(), kind);
}

std::optional<double> JSON::doubleValue() const
{
    if (!m_raw)
        return std::nullopt;
    if (m_raw->isDouble())
        return m_raw->toDouble();
    if (m_raw->isBool())
        return m_raw->toBool() ? 1.0 : 0.0;
    if (m_raw->isString())
        return DecimalText::read(m_raw->toString());
    return std::nullopt;
}

std::optional<qint64> JSON::intValue() const
{
    if (!m_raw)
        return std::nullopt;
    if (m_raw->isDouble()) {
        if (const auto whole = exactInteger(*m_raw))
            return whole;
        // Truncates toward zero, so -2.7 reads as -2.
        const double number = std::trunc(m_raw->toDouble());
        // The limit lies just under 2^63, about 9.22e18, beyond which the cast to qint64 would be
        // undefined.
        if (!std::isfinite(number) || number >= 9.2e18 || number <= -9.2e18)
            return std::nullopt;
        return qint64(number);
    }
    if (m_raw->isBool())
        return m_raw->toBool() ? 1 : 0;
    if (m_raw->isString())
        return DecimalText::readInteger(m_raw->toString());
    return std::nullopt;
}

// Missing, null and false all read as false here; a caller that must tell them apart needs raw().
bool JSON::boolValue() const
{
    if (!m_raw)
        return false;
    if (m_raw->isBool())
        return m_raw->toBool();
    if (m_raw->isDouble())
        return m_raw->toDouble() != 0;
    return false;
}
