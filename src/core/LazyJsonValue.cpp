#include "core/LazyJsonValue.h"

#include "core/JsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstring>
#include <vector>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The four hex digits after "\u" at `p`; -1 when they are not there.
int escapedUnit(const char *p, const char *end)
{
    if (end - p < 6 || p[0] != '\\' || p[1] != 'u')
        return -1;
    int unit = 0;
    for (int i = 2; i < 6; ++i) {
        const int digit = hexDigit(p[i]);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// The length of the well-formed UTF-8 sequence at `p` (its first byte 0x80 or above), 0 when it
// is not one: overlong forms, surrogates and code points past U+10FFFF are refused.
int utf8Length(const unsigned char *p, const unsigned char *end)
{
    const auto continuation = [&](int i, unsigned char low = 0x80, unsigned char high = 0xbf) {
        return p + i < end && p[i] >= low && p[i] <= high;
    };
    const unsigned char lead = p[0];
    if (lead >= 0xc2 && lead <= 0xdf)
        return continuation(1) ? 2 : 0;
    if (lead == 0xe0)
        return continuation(1, 0xa0) && continuation(2) ? 3 : 0;
    if (lead == 0xed)
        return continuation(1, 0x80, 0x9f) && continuation(2) ? 3 : 0;
    if (lead >= 0xe1 && lead <= 0xef)
        return continuation(1) && continuation(2) ? 3 : 0;
    if (lead == 0xf0)
        return continuation(1, 0x90) && continuation(2) && continuation(3) ? 4 : 0;
    if (lead >= 0xf1 && lead <= 0xf3)
        return continuation(1) && continuation(2) && continuation(3) ? 4 : 0;
    if (lead == 0xf4)
        return continuation(1, 0x80, 0x8f) && continuation(2) && continuation(3) ? 4 : 0;
    return 0;
}

// Eight bytes of which none needs a look of its own: no quote, backslash, control character or
// byte of a multi-byte sequence. Most of a long stored text passes eight bytes at a time.
bool isPlainWord(const char *p)
{
    constexpr quint64 kOnes = 0x0101010101010101ULL;
    constexpr quint64 kHighs = 0x8080808080808080ULL;
    quint64 word = 0;
    std::memcpy(&word, p, sizeof word);
    const auto hasZeroByte = [](quint64 v) { return ((v - kOnes) & ~v & kHighs) != 0; };
    // With no high bit set, a byte below 0x20 is one that borrows when 0x20 is taken from it.
    const bool control = ((word - 0x20 * kOnes) & ~word & kHighs) != 0;
    return (word & kHighs) == 0 && !control && !hasZeroByte(word ^ ('"' * kOnes))
        && !hasZeroByte(word ^ ('\\' * kOnes));
}

// The end of the string whose opening quote is at `p` (just past its closing quote) when the
// parser takes it and it escapes no lone surrogate; nothing otherwise. Stricter than the parser
// where that is simpler (a raw control character, an escaped NUL): such a text is parsed at once.
const char *checkedStringEnd(const char *p, const char *end)
{
    ++p;
    while (p < end) {
        if (end - p >= 8 && isPlainWord(p)) {
            p += 8;
            continue;
        }
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"')
            return p + 1;
        if (c < 0x20)
            return nullptr;
        if (c >= 0x80) {
            const int length
                = utf8Length(reinterpret_cast<const unsigned char *>(p), reinterpret_cast<const unsigned char *>(end));
            if (length == 0)
                return nullptr;
            p += length;
            continue;
        }
        if (c != '\\') {
            ++p;
            continue;
        }
        if (p + 1 >= end)
            return nullptr;
        if (std::strchr("\"\\/bfnrt", p[1]) && p[1] != '\0') {
            p += 2;
            continue;
        }
        const int unit = escapedUnit(p, end);
        if (unit <= 0 || (unit >= 0xdc00 && unit <= 0xdfff))
            return nullptr;
        if (unit >= 0xd800 && unit <= 0xdbff) {
            const int low = escapedUnit(p + 6, end);
            if (low < 0xdc00 || low > 0xdfff)
                return nullptr;
            p += 12;
            continue;
        }
        p += 6;
    }
    return nullptr;
}

// Just past the string whose opening quote is at `p`, as any JSON reader ends it (or `end`).
const char *stringEnd(const char *p, const char *end)
{
    for (++p; p < end; ++p) {
        if (*p == '\\')
            ++p;
        else if (*p == '"')
            return p + 1;
    }
    return end;
}

} // namespace

const QJsonValue &LazyJsonValue::value() const
{
    if (m_text.isEmpty())
        return m_value;
    QByteArray array;
    array.reserve(m_text.size() + 2);
    array += '[';
    array += m_text;
    array += ']';
    m_text.clear();
    const QJsonDocument document = QJsonDocument::fromJson(array);
    // Only a checked string is held as text, and the parser takes every one: null is never given.
    m_value = document.isArray() && document.array().size() == 1 ? document.array().at(0) : QJsonValue();
    return m_value;
}

void LazyJsonValue::write(JsonWriter &writer) const
{
    if (isUnparsed())
        writer.json(m_text);
    else
        writer.value(m_value);
}

bool LazyJsonValue::operator==(const LazyJsonValue &other) const
{
    if (isUnparsed() && other.isUnparsed() && m_text == other.m_text)
        return true;
    return value() == other.value();
}

bool LazyJsonValue::isCheckedString(QByteArrayView text)
{
    return !text.isEmpty() && text.front() == '"'
        && checkedStringEnd(text.data(), text.data() + text.size()) == text.data() + text.size();
}

std::optional<std::map<QString, LazyJsonValue>> LazyJsonValue::readObject(QByteArrayView text, qsizetype lazyFromBytes)
{
    // One pass that follows the top-level object's members only as far as telling its keys and
    // the bounds of their string values; everything else is left to the parser, which reads the
    // text with each long string put as null in its place. A string (the same token to every
    // reader, as only strings hold quotes) swapped for null leaves the rest of the text reading
    // as it did, and the object's size tells a key named twice.
    struct Kept
    {
        qsizetype from;
        qsizetype to;
        QByteArrayView key;
    };
    std::vector<Kept> kept;
    enum class Expect { Key, Colon, Value, Comma };
    Expect expect = Expect::Key;
    int depth = 0;
    qsizetype members = 0;
    QByteArrayView key;
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    const char *p = begin;
    while (p < end) {
        const char c = *p;
        if (isSpace(c)) {
            ++p;
        } else if (c == '"') {
            const char *stop = nullptr;
            if (depth == 1 && expect == Expect::Key) {
                stop = stringEnd(p, end);
                key = QByteArrayView(p + 1, stop - p - 2 >= 0 ? stop - p - 2 : 0);
                ++members;
                expect = Expect::Colon;
            } else if (depth == 1 && expect == Expect::Value) {
                stop = checkedStringEnd(p, end);
                // A key with an escape is read as the parser reads it: only a plain one is kept here.
                if (stop && stop - p >= lazyFromBytes && !key.contains('\\'))
                    kept.push_back({p - begin, stop - begin, key});
                else
                    stop = stringEnd(p, end);
                expect = Expect::Comma;
            } else {
                stop = stringEnd(p, end);
            }
            p = stop;
        } else if (c == '{' || c == '[') {
            if (depth == 1)
                expect = Expect::Comma;
            if (++depth == 1)
                expect = c == '{' ? Expect::Key : Expect::Comma;
            ++p;
        } else if (c == '}' || c == ']') {
            if (--depth < 0)
                return std::nullopt;
            ++p;
        } else {
            if (depth == 1) {
                if (c == ':' && expect == Expect::Colon)
                    expect = Expect::Value;
                else if (c == ',')
                    expect = Expect::Key;
                else
                    expect = Expect::Comma;
            }
            ++p;
        }
    }

    QJsonParseError error {};
    QJsonDocument document;
    if (kept.empty()) {
        document = QJsonDocument::fromJson(text.toByteArray(), &error);
    } else {
        qsizetype rest = text.size();
        for (const Kept &one : kept)
            rest -= one.to - one.from - 4;
        QByteArray shorter;
        shorter.reserve(rest);
        qsizetype from = 0;
        for (const Kept &one : kept) {
            shorter.append(begin + from, one.from - from);
            shorter.append("null");
            from = one.to;
        }
        shorter.append(begin + from, text.size() - from);
        document = QJsonDocument::fromJson(shorter, &error);
    }
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    if (object.size() != members)
        return std::nullopt;
    std::map<QString, LazyJsonValue> out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out.emplace(it.key(), LazyJsonValue(it.value()));
    if (qsizetype(out.size()) != members)
        return std::nullopt;
    for (const Kept &one : kept) {
        const auto it = out.find(QString::fromUtf8(one.key));
        if (it == out.end() || !it->second.m_value.isNull())
            return std::nullopt;
        it->second.m_text = text.sliced(one.from, one.to - one.from).toByteArray();
    }
    return out;
}
