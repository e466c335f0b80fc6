/*
 * Builds JSON text by appending to one buffer. Keys, values and opening brackets go through
 * beforeValue, which decides on a comma from a stack holding one flag per open container and from
 * the mark that key leaves. Callers must close what they open, in order, and follow each key with
 * exactly one value.
 */
#include "core/JsonWriter.h"

#include "core/DecimalText.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringEncoder>
#include <cmath>

JsonWriter::JsonWriter(Slash slash)
    : m_slash(slash)
{
}

// For {"a":1,"b":2}, key "a" finds the flag false, so it writes no comma and sets it; 1 only
// clears the key's mark; key "b" finds the flag true and writes the comma.
void JsonWriter::beforeValue()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_hasElement.empty()) {
        if (m_hasElement.back())
            m_out += ',';
        m_hasElement.back() = true;
    }
}

JsonWriter &JsonWriter::beginObject()
{
    // Must run before the push, so that the object counts as an element of its parent and its own
    // flag still starts false.
    beforeValue();
    m_out += '{';
    m_hasElement.push_back(false);
    return *this;
}

JsonWriter &JsonWriter::endObject()
{
    m_out += '}';
    // The parent's flag was set when this object began, so the next sibling gets its comma.
    m_hasElement.pop_back();
    return *this;
}

JsonWriter &JsonWriter::beginArray()
{
    beforeValue();
    m_out += '[';
    m_hasElement.push_back(false);
    return *this;
}

JsonWriter &JsonWriter::endArray()
{
    m_out += ']';
    m_hasElement.pop_back();
    return *this;
}

JsonWriter &JsonWriter::key(QStringView name)
{
    beforeValue();
    appendQuoted(m_out, name, m_slash);
    m_out += ':';
    m_afterKey = true;
    return *this;
}

JsonWriter &JsonWriter::value(QStringView text)
{
    beforeValue();
    appendQuoted(m_out, text, m_slash);
    return *this;
}

JsonWriter &JsonWriter::value(bool flag)
{
    beforeValue();
    m_out += flag ? "true" : "false";
    return *this;
}

JsonWriter &JsonWriter::value(qint64 number)
{
    beforeValue();
    m_out += QByteArray::number(number);
    return *this;
}

JsonWriter &JsonWriter::value(double number)
{
    // Tested before beforeValue, because null() calls it too: a second call after a key would put
    // a comma between the key and its null.
    if (!std::isfinite(number))
        return null();
    beforeValue();
    m_out += DecimalText::shortest(number).toLatin1();
    return *this;
}

JsonWriter &JsonWriter::null()
{
    beforeValue();
    m_out += "null";
    return *this;
}

// Recurses into arrays and objects. Each branch ends in a method that calls beforeValue itself, so
// it is not called here.
JsonWriter &JsonWriter::value(const QJsonValue &json)
{
    switch (json.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return null();
    case QJsonValue::Bool:
        return value(json.toBool());
    case QJsonValue::Double: {
        // Whole numbers come back from QJsonValue as integers.
        const QVariant variant = json.toVariant();
        // The integer path keeps digits that a double would round, such as those of
        // 9007199254740993.
        if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int)
            return value(variant.toLongLong());
        return value(json.toDouble());
    }
    case QJsonValue::String:
        return value(json.toString());
    case QJsonValue::Array: {
        beginArray();
        for (const QJsonValue &element : json.toArray())
            value(element);
        return endArray();
    }
    case QJsonValue::Object: {
        beginObject();
        const QJsonObject object = json.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            key(it.key());
            value(it.value());
        }
        return endObject();
    }
    }
    return null();
}

JsonWriter &JsonWriter::json(QByteArrayView text)
{
    // The text goes in unexamined, so it must be one complete JSON value; an empty one would leave
    // a key with nothing after its colon.
    beforeValue();
    m_out += text;
    return *this;
}

QByteArray JsonWriter::write(const QJsonValue &json, Slash slash)
{
    JsonWriter writer(slash);
    writer.value(json);
    return writer.text();
}

namespace {

// Encodes straight into `out`: no copy of the run is made on the way.
void appendUtf8(QByteArray &out, QStringView run)
{
    if (run.isEmpty())
        return;
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    // Kept as an offset, since the resize may move the buffer. requiredSpace is an upper bound, so
    // the array is cut back to the end actually written.
    const qsizetype at = out.size();
    out.resize(at + encoder.requiredSpace(run.size()));
    char *const end = encoder.appendToBuffer(out.data() + at, run);
    out.resize(end - out.constData());
}

} // namespace

QByteArray JsonWriter::quoted(QStringView text, Slash slash)
{
    QByteArray out;
    out.reserve(text.size() + 2);
    appendQuoted(out, text, slash);
    return out;
}

void JsonWriter::appendQuoted(QByteArray &out, QStringView text, Slash slash)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    // What needs no escape is converted a run at a time: a stored list is a string of megabytes,
    // written again at every change. Runs break only at ASCII, so surrogate pairs stay together.
    const char16_t *const begin = text.utf16();
    const char16_t *const end = begin + text.size();
    const char16_t *run = begin;
    for (const char16_t *p = begin; p != end; ++p) {
        const char16_t c = *p;
        if (c >= 0x20 && c != u'"' && c != u'\\' && (c != u'/' || slash == Slash::Plain))
            continue;
        // For a"b the run a is written first, then the escaped quote, and the next run starts at
        // b.
        appendUtf8(out, QStringView(run, p));
        run = p + 1;
        switch (c) {
        case u'"': out += "\\\""; break;
        case u'\\': out += "\\\\"; break;
        case u'\n': out += "\\n"; break;
        case u'\r': out += "\\r"; break;
        case u'\t': out += "\\t"; break;
        case u'\b': out += "\\b"; break;
        case u'\f': out += "\\f"; break;
        case u'/': out += "\\/"; break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        }
    }
    // The tail after the last escape, or the whole text when nothing was escaped.
    appendUtf8(out, QStringView(run, end));
    out += '"';
}
