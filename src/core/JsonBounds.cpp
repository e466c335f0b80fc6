#include "core/JsonBounds.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <system_error>

namespace JsonBounds {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isNumberChar(char c)
{
    return isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// The power of ten of the number's first significant digit; nothing for a zero.
std::optional<qint64> magnitude(const char *p, const char *end)
{
    // Past any realistic exponent, and far from overflowing while digits are read.
    constexpr qint64 kExponentCeiling = 1'000'000'000'000LL;
    if (p < end && *p == '-')
        ++p;
    qint64 wholeDigits = 0;
    qint64 zerosAfterPoint = 0;
    bool significant = false;
    for (; p < end && isDigit(*p); ++p) {
        significant = significant || *p != '0';
        if (significant)
            ++wholeDigits;
    }
    if (p < end && *p == '.') {
        for (++p; p < end && isDigit(*p); ++p) {
            if (!significant && *p == '0')
                ++zerosAfterPoint;
            else
                significant = true;
        }
    }
    if (!significant)
        return std::nullopt;
    qint64 exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negative = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        for (; p < end && isDigit(*p); ++p)
            exponent = std::min(exponent * 10 + (*p - '0'), kExponentCeiling);
        if (negative)
            exponent = -exponent;
    }
    return exponent + (wholeDigits > 0 ? wholeDigits - 1 : -zerosAfterPoint - 1);
}

// Rewrites [begin, end) when it is a number out of a double's range; true when it was one.
bool mendNumber(char *begin, char *end)
{
    double value = 0;
    const std::from_chars_result parsed = std::from_chars(begin, end, value);
    if (parsed.ec != std::errc::result_out_of_range)
        return false;
    const std::optional<qint64> power = magnitude(begin, end);
    if (!power)
        return false;
    // Too large: no value, so the key reads its factory value; too small: zero, as a double holds it.
    const char *replacement = *power >= 0 ? "null" : "0";
    const size_t length = std::strlen(replacement);
    if (size_t(end - begin) < length)
        return false;
    std::memcpy(begin, replacement, length);
    std::memset(begin + length, ' ', size_t(end - begin) - length);
    return true;
}

// One pass over [p, end): with kMend, out-of-range numbers and refused keys' values are written
// over; without it nothing is written.
template<bool kMend> Shape scan(char *p, char *const end, const KeyFilter &keepTopLevelKey)
{
    Shape shape;
    int depth = 0;
    // Inside the top-level object: the last key read, and where a value to drop began.
    const char *key = nullptr;
    qsizetype keyLength = 0;
    char *dropFrom = nullptr;
    const auto endValue = [&](char *at) {
        // The value read is written over with null and blanks: the parser then builds nothing for it.
        if (dropFrom && at - dropFrom >= 4) {
            std::memcpy(dropFrom, "null", 4);
            std::memset(dropFrom + 4, ' ', size_t(at - dropFrom - 4));
        }
        dropFrom = nullptr;
    };
    while (p < end) {
        const char c = *p;
        if (c == '"') {
            ++shape.values;
            const char *opened = p + 1;
            for (++p; p < end && *p != '"'; ++p) {
                if (*p == '\\' && p + 1 < end)
                    ++p;
            }
            if (depth == 1 && !dropFrom) {
                key = opened;
                keyLength = p - opened;
            }
            if (p < end)
                ++p;
        } else if (kMend && c == ':' && depth == 1 && key) {
            if (keepTopLevelKey && !keepTopLevelKey(QByteArrayView(key, keyLength)))
                dropFrom = p + 1;
            key = nullptr;
            ++p;
        } else if (c == ',' && depth == 1) {
            endValue(p);
            ++p;
        } else if (c == '[' || c == '{') {
            ++shape.values;
            shape.depth = std::max(shape.depth, ++depth);
            ++p;
        } else if (c == ']' || c == '}') {
            if (depth == 1)
                endValue(p);
            depth = std::max(depth - 1, 0);
            ++p;
        } else if (c == '-' || isDigit(c)) {
            char *start = p;
            while (p < end && isNumberChar(*p))
                ++p;
            ++shape.values;
            if constexpr (kMend) {
                if (mendNumber(start, p))
                    ++shape.outOfRange;
            }
        } else if (c >= 'a' && c <= 'z') {
            ++shape.values;
            while (p < end && *p >= 'a' && *p <= 'z')
                ++p;
        } else {
            ++p;
        }
    }
    return shape;
}

} // namespace

Shape measureAndMendNumbers(QByteArray &text, const KeyFilter &keepTopLevelKey)
{
    char *p = text.data();
    return scan<true>(p, p + text.size(), keepTopLevelKey);
}

Shape measure(QByteArrayView text)
{
    // Nothing is written without kMend.
    char *p = const_cast<char *>(text.data());
    return scan<false>(p, p + text.size(), {});
}

} // namespace JsonBounds
