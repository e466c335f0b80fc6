// X11 keysyms against the characters they type: Latin-1 keysyms are the Latin-1 characters
// themselves, and every other character has a Unicode keysym (0x01000000 + its code point).
#pragma once

#include <QtGlobal>
#include <optional>

namespace Keysyms {

// The character a Latin-1 or Unicode keysym types; nothing for the others (keys, dead keys).
std::optional<char32_t> characterOf(quint32 keysym);
// The keysym of one character: Latin-1 keysyms for Latin-1, Unicode keysyms beyond it;
// nothing for control characters.
std::optional<quint32> keysymOf(char32_t character);

} // namespace Keysyms
