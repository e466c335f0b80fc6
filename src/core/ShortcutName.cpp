/*
 * Decides whether raw bytes can serve as a shortcut name, and renders bytes as plain ASCII for
 * logs. The check decodes the name one code point at a time and stops at the first rule broken, so
 * the reason returned is the first one met. Escaping works on single bytes instead, so it also
 * handles names that are not valid UTF-8.
 */
#include "core/ShortcutName.h"

namespace {

// The next code point of strict UTF-8 (no overlong forms, surrogates or values past U+10FFFF),
// or nothing at a broken sequence.
std::optional<char32_t> nextCodePoint(std::string_view text, size_t &at)
{
    // Requires at < text.size(). The unsigned conversion keeps bytes from 0x80 up from turning
    // negative where char is signed.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    char32_t point = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if ((lead & 0xe0) == 0xc0) {
        length = 2, point = lead & 0x1f, least = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3, point = lead & 0x0f, least = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4, point = lead & 0x07, least = 0x10000;
    } else {
        return std::nullopt;
    }
    // Checked before the loop, so a sequence cut off by the end of the text is refused without
    // reading past it.
    if (at + length > text.size())
        return std::nullopt;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80)
            return std::nullopt;
        // Each continuation byte adds six bits: E2 80 A8 goes 0x2, 0x80, 0x2028.
        point = (point << 6) | (byte(at + i) & 0x3f);
    }
    // The length's minimum rejects overlong forms: C0 80 decodes to 0, below 0x80.
    if (point < least || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
        return std::nullopt;
    // Moves on only after success; on failure the position is unchanged.
    at += length;
    return point;
}

bool isControl(char32_t point)
{
    return point < 0x20 || (point >= 0x7f && point <= 0x9f);
}

bool isLineSeparator(char32_t point)
{
    return point == 0x2028 || point == 0x2029;
}

// The tab and the Unicode space separators.
bool isBlank(char32_t point)
{
    return point == 0x09 || point == 0x20 || point == 0xa0 || point == 0x1680 || (point >= 0x2000 && point <= 0x200a)
        || point == 0x202f || point == 0x205f || point == 0x3000;
}

} // namespace

std::optional<std::string> ShortcutName::problem(std::string_view name)
{
    if (name.empty())
        return "it is empty";
    if (name.front() == '.')
        return "it is hidden";
    if (name.find('/') != std::string_view::npos)
        return "it holds a slash";
    char32_t first = 0;
    char32_t last = 0;
    for (size_t at = 0; at < name.size();) {
        const bool atStart = at == 0;
        const auto point = nextCodePoint(name, at);
        if (!point)
            return "it is not UTF-8";
        if (isControl(*point))
            return "it holds a control character";
        if (isLineSeparator(*point))
            return "it holds a line separator";
        if (atStart)
            first = *point;
        last = *point;
    }
    // Judged after the loop, once the last code point is known; a one-character name is both first
    // and last.
    if (isBlank(first) || isBlank(last))
        return "it begins or ends with a blank";
    return std::nullopt;
}

std::string ShortcutName::escaped(std::string_view name)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Escaping the backslash too keeps the result unambiguous: it becomes \x5c, while é
        // becomes \xc3\xa9.
        if (byte < 0x20 || byte >= 0x7f || c == '\\') {
            text += "\\x";
            text += digits[byte >> 4];
            text += digits[byte & 0xf];
        } else {
            text += c;
        }
    }
    return text;
}
