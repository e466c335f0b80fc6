/*
 * Works by range checks and arithmetic alone, with no table or state; a value outside the ranges
 * gives nothing.
 */
#include "platform/Keysyms.h"

namespace {

constexpr quint32 kUnicodeKeysyms = 0x01000000;

} // namespace

namespace Keysyms {

std::optional<char32_t> characterOf(quint32 keysym)
{
    char32_t character = 0;
    if ((keysym >= 0x20 && keysym < 0x7f) || (keysym >= 0xa0 && keysym <= 0xff))
        character = keysym;
    else if ((keysym & 0xff000000) == kUnicodeKeysyms)
        character = keysym & 0x00ffffff;
    // A Unicode keysym with a zero code point, 0x01000000, also ends here.
    if (character == 0)
        return std::nullopt;
    return character;
}

std::optional<quint32> keysymOf(char32_t character)
{
    if (character < 0x20 || (character >= 0x7f && character < 0xa0) || character > 0x10ffff)
        return std::nullopt;
    if (character < 0x100)
        return quint32(character);
    // U+20AC gives 0x010020AC; characterOf() masks the top byte off again.
    return kUnicodeKeysyms + quint32(character);
}

} // namespace Keysyms
