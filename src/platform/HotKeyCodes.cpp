/*
 * Translates between stored hot-key codes and what Linux and Qt report, by linear searches in one
 * constant table with a row per key. When a key is recorded, its X11 keycode goes through the
 * caller's layout function to a keysym, and the row of that keysym gives the stored code and the
 * label text. For a grab the path runs backwards, from stored code to row to the keycodes that
 * type the row's keysym. Both directions fall back to the key's US position under matching
 * conditions, so a recorded key leads back to the key that was pressed. Labels are built and
 * reworded separately, from one shared list of modifiers. Nothing here changes after start-up, so
 * calls need no order.
 */
#include "platform/HotKeyCodes.h"

#include "platform/Keysyms.h"

#include <algorithm>
#include <array>

namespace {

// One physical key in each numbering. The lookups return the first match, so a new row needs a
// mac, evdev and keysym value that no other row has.
struct Key
{
    quint32 mac; // macOS virtual key code (ANSI layout)
    quint32 evdev; // Linux input key number
    quint32 keysym; // unshifted X11 keysym
    int qtKey;
    int shiftedQtKey; // the Qt key of the shifted character on a US layout, 0 if none
    // Becomes part of the stored label. A symbol that should read as a word on Linux also needs a
    // pair in shownLabel(); the arrows have none and stay arrows.
    const char16_t *text;
};

// clang-format off
constexpr std::array kKeys {
    Key { 0, 30, 0x61, Qt::Key_A, 0, u"A" }, Key { 1, 31, 0x73, Qt::Key_S, 0, u"S" },
    Key { 2, 32, 0x64, Qt::Key_D, 0, u"D" }, Key { 3, 33, 0x66, Qt::Key_F, 0, u"F" },
    Key { 4, 35, 0x68, Qt::Key_H, 0, u"H" }, Key { 5, 34, 0x67, Qt::Key_G, 0, u"G" },
    Key { 6, 44, 0x7a, Qt::Key_Z, 0, u"Z" }, Key { 7, 45, 0x78, Qt::Key_X, 0, u"X" },
    Key { 8, 46, 0x63, Qt::Key_C, 0, u"C" }, Key { 9, 47, 0x76, Qt::Key_V, 0, u"V" },
    Key { 11, 48, 0x62, Qt::Key_B, 0, u"B" }, Key { 12, 16, 0x71, Qt::Key_Q, 0, u"Q" },
    Key { 13, 17, 0x77, Qt::Key_W, 0, u"W" }, Key { 14, 18, 0x65, Qt::Key_E, 0, u"E" },
    Key { 15, 19, 0x72, Qt::Key_R, 0, u"R" }, Key { 16, 21, 0x79, Qt::Key_Y, 0, u"Y" },
    Key { 17, 20, 0x74, Qt::Key_T, 0, u"T" },
    Key { 18, 2, 0x31, Qt::Key_1, Qt::Key_Exclam, u"1" }, Key { 19, 3, 0x32, Qt::Key_2, Qt::Key_At, u"2" },
    Key { 20, 4, 0x33, Qt::Key_3, Qt::Key_NumberSign, u"3" }, Key { 21, 5, 0x34, Qt::Key_4, Qt::Key_Dollar, u"4" },
    Key { 22, 7, 0x36, Qt::Key_6, Qt::Key_AsciiCircum, u"6" }, Key { 23, 6, 0x35, Qt::Key_5, Qt::Key_Percent, u"5" },
    Key { 24, 13, 0x3d, Qt::Key_Equal, Qt::Key_Plus, u"=" }, Key { 25, 10, 0x39, Qt::Key_9, Qt::Key_ParenLeft, u"9" },
    Key { 26, 8, 0x37, Qt::Key_7, Qt::Key_Ampersand, u"7" }, Key { 27, 12, 0x2d, Qt::Key_Minus, Qt::Key_Underscore, u"-" },
    Key { 28, 9, 0x38, Qt::Key_8, Qt::Key_Asterisk, u"8" }, Key { 29, 11, 0x30, Qt::Key_0, Qt::Key_ParenRight, u"0" },
    Key { 30, 27, 0x5d, Qt::Key_BracketRight, Qt::Key_BraceRight, u"]" },
    Key { 31, 24, 0x6f, Qt::Key_O, 0, u"O" }, Key { 32, 22, 0x75, Qt::Key_U, 0, u"U" },
    Key { 33, 26, 0x5b, Qt::Key_BracketLeft, Qt::Key_BraceLeft, u"[" },
    Key { 34, 23, 0x69, Qt::Key_I, 0, u"I" }, Key { 35, 25, 0x70, Qt::Key_P, 0, u"P" },
    Key { 36, 28, 0xff0d, Qt::Key_Return, 0, u"↩" }, Key { 37, 38, 0x6c, Qt::Key_L, 0, u"L" },
    Key { 38, 36, 0x6a, Qt::Key_J, 0, u"J" }, Key { 39, 40, 0x27, Qt::Key_Apostrophe, Qt::Key_QuoteDbl, u"'" },
    Key { 40, 37, 0x6b, Qt::Key_K, 0, u"K" }, Key { 41, 39, 0x3b, Qt::Key_Semicolon, Qt::Key_Colon, u";" },
    Key { 42, 43, 0x5c, Qt::Key_Backslash, Qt::Key_Bar, u"\\" }, Key { 43, 51, 0x2c, Qt::Key_Comma, Qt::Key_Less, u"," },
    Key { 44, 53, 0x2f, Qt::Key_Slash, Qt::Key_Question, u"/" }, Key { 45, 49, 0x6e, Qt::Key_N, 0, u"N" },
    Key { 46, 50, 0x6d, Qt::Key_M, 0, u"M" }, Key { 47, 52, 0x2e, Qt::Key_Period, Qt::Key_Greater, u"." },
    Key { 48, 15, 0xff09, Qt::Key_Tab, Qt::Key_Backtab, u"⇥" }, Key { 49, 57, 0x20, Qt::Key_Space, 0, u"Space" },
    Key { 50, 41, 0x60, Qt::Key_QuoteLeft, Qt::Key_AsciiTilde, u"`" },
    Key { 51, 14, 0xff08, Qt::Key_Backspace, 0, u"⌫" }, Key { 53, 1, 0xff1b, Qt::Key_Escape, 0, u"⎋" },
    Key { 96, 63, 0xffc2, Qt::Key_F5, 0, u"F5" }, Key { 97, 64, 0xffc3, Qt::Key_F6, 0, u"F6" },
    Key { 98, 65, 0xffc4, Qt::Key_F7, 0, u"F7" }, Key { 99, 61, 0xffc0, Qt::Key_F3, 0, u"F3" },
    Key { 100, 66, 0xffc5, Qt::Key_F8, 0, u"F8" }, Key { 101, 67, 0xffc6, Qt::Key_F9, 0, u"F9" },
    Key { 103, 87, 0xffc8, Qt::Key_F11, 0, u"F11" }, Key { 109, 68, 0xffc7, Qt::Key_F10, 0, u"F10" },
    Key { 111, 88, 0xffc9, Qt::Key_F12, 0, u"F12" }, Key { 118, 62, 0xffc1, Qt::Key_F4, 0, u"F4" },
    Key { 120, 60, 0xffbf, Qt::Key_F2, 0, u"F2" }, Key { 122, 59, 0xffbe, Qt::Key_F1, 0, u"F1" },
    Key { 114, 110, 0xff63, Qt::Key_Insert, 0, u"Insert" }, Key { 115, 102, 0xff50, Qt::Key_Home, 0, u"↖" },
    Key { 116, 104, 0xff55, Qt::Key_PageUp, 0, u"⇞" }, Key { 117, 111, 0xffff, Qt::Key_Delete, 0, u"⌦" },
    Key { 119, 107, 0xff57, Qt::Key_End, 0, u"↘" }, Key { 121, 109, 0xff56, Qt::Key_PageDown, 0, u"⇟" },
    Key { 123, 105, 0xff51, Qt::Key_Left, 0, u"←" }, Key { 124, 106, 0xff53, Qt::Key_Right, 0, u"→" },
    Key { 125, 108, 0xff54, Qt::Key_Down, 0, u"↓" }, Key { 126, 103, 0xff52, Qt::Key_Up, 0, u"↑" },
};
// clang-format on

// X11 numbers its keycodes from the evdev ones plus 8.
constexpr quint32 kX11KeycodeOffset = 8;
// X11 keycodes lie between 8 and 255, so typingKeys() asks the layout about this whole range, both
// ends included.
constexpr quint32 kMinX11Keycode = 8;
constexpr quint32 kMaxX11Keycode = 255;

// The pointer leads into the constant table and stays valid; null means the code has no row.
const Key *byMac(quint32 code)
{
    for (const Key &key : kKeys) {
        if (key.mac == code)
            return &key;
    }
    return nullptr;
}

// Keycode 29, for example, matches evdev 21, the Y row, whatever that key types in the current
// layout.
const Key *byX11Keycode(quint32 x11Keycode)
{
    for (const Key &key : kKeys) {
        if (key.evdev + kX11KeycodeOffset == x11Keycode)
            return &key;
    }
    return nullptr;
}

// Keysym 0 is a key that types nothing and finds no row.
const Key *byKeysym(quint32 keysym)
{
    for (const Key &key : kKeys) {
        if (keysym != 0 && key.keysym == keysym)
            return &key;
    }
    return nullptr;
}

// The X11 keycodes that type `keysym` without modifiers in this layout.
std::vector<quint32> typingKeys(quint32 keysym, const HotKeyCodes::UnshiftedKeysyms &layout)
{
    std::vector<quint32> keycodes;
    for (quint32 keycode = kMinX11Keycode; keycode <= kMaxX11Keycode; ++keycode) {
        if (layout(keycode) == keysym)
            keycodes.push_back(keycode);
    }
    return keycodes;
}

// The character of a keysym upper-cased, for the Latin-1 and Unicode keysyms (ö, é);
// empty for the others.
QString keysymText(quint32 keysym)
{
    const std::optional<char32_t> character = Keysyms::characterOf(keysym);
    if (!character || !QChar::isPrint(*character))
        return QString();
    return QString::fromUcs4(&*character, 1).toUpper();
}

} // namespace

namespace HotKeyCodes {

// Ctrl and Alt together give 0x1000 | 0x800 = 0x1800.
quint32 modifierMask(Qt::KeyboardModifiers modifiers)
{
    quint32 mask = 0;
    if (modifiers & Qt::MetaModifier)
        mask |= kCommand;
    if (modifiers & Qt::ShiftModifier)
        mask |= kShift;
    if (modifiers & Qt::AltModifier)
        mask |= kOption;
    if (modifiers & Qt::ControlModifier)
        mask |= kControl;
    return mask;
}

// The inverse of modifierMask(); bits outside the four known masks are dropped.
Qt::KeyboardModifiers qtModifiers(quint32 mask)
{
    Qt::KeyboardModifiers modifiers;
    if (mask & kCommand)
        modifiers |= Qt::MetaModifier;
    if (mask & kShift)
        modifiers |= Qt::ShiftModifier;
    if (mask & kOption)
        modifiers |= Qt::AltModifier;
    if (mask & kControl)
        modifiers |= Qt::ControlModifier;
    return modifiers;
}

// Code 0 is a real result, the A key (keycode 38), so callers must test the optional and not the
// number in it.
std::optional<quint32> keyCodeForX11Keycode(quint32 x11Keycode)
{
    const Key *key = byX11Keycode(x11Keycode);
    return key ? std::optional<quint32>(key->mac) : std::nullopt;
}

std::optional<quint32> keyCodeForQtKey(int qtKey)
{
    for (const Key &key : kKeys) {
        // Qt reports Shift+1 as Key_Exclam, which the second comparison brings back to code 18.
        // Without the test for 0, a qtKey of 0 would match the first row that has no shifted key
        // and come back as A.
        if (key.qtKey == qtKey || (key.shiftedQtKey != 0 && key.shiftedQtKey == qtKey))
            return key.mac;
    }
    return std::nullopt;
}

std::optional<RecordedKey> recordedKey(quint32 x11Keycode, const UnshiftedKeysyms &layout)
{
    const quint32 typed = layout(x11Keycode);
    // The character decides first: on a German layout keycode 29 types z (0x7a), so code 6 with
    // the text "Z" is stored although the key sits at the US Y.
    if (const Key *key = byKeysym(typed))
        return RecordedKey {key->mac, QString::fromUtf16(key->text)};
    const Key *position = byX11Keycode(x11Keycode);
    // German ß sits at the US minus key, but minus is typed unshifted by another key there. Stored
    // as 27, it would later be grabbed at that other key, so it is turned down.
    if (!position || !typingKeys(position->keysym, layout).empty())
        return std::nullopt;
    const QString text = keysymText(typed);
    // German ö at keycode 47 is stored as 41, the semicolon position, with the text "Ö". A key
    // without a printable character gets the US text of its position.
    return RecordedKey {position->mac, text.isEmpty() ? QString::fromUtf16(position->text) : text};
}

// An unknown code gives an empty list. If several keys type the character, all of them are
// returned.
std::vector<quint32> x11KeycodesFor(quint32 keyCode, const UnshiftedKeysyms &layout)
{
    const Key *key = byMac(keyCode);
    if (!key)
        return {};
    std::vector<quint32> keycodes = typingKeys(key->keysym, layout);
    // The counterpart of the position case in recordedKey(): no key types a semicolon unshifted on
    // a German layout, so code 41 gives 39 + 8 = 47, the ö key again.
    if (keycodes.empty())
        keycodes.push_back(key->evdev + kX11KeycodeOffset);
    return keycodes;
}

QString keyText(quint32 keyCode)
{
    const Key *key = byMac(keyCode);
    return key ? QString::fromUtf16(key->text) : QStringLiteral("?");
}

namespace {

// The modifiers in the order a stored label holds their glyphs, with the words shown for them.
struct Modifier
{
    quint32 mask;
    char16_t glyph;
    const char *word;
};
// label() and shownLabel() both walk this order, so changing it changes newly stored labels as
// well as the shown ones.
constexpr std::array<Modifier, 4> kModifiers {{{kControl, u'\u2303', "Ctrl"}, {kOption, u'\u2325', "Alt"},
    {kShift, u'\u21E7', "Shift"}, {kCommand, u'\u2318', "Super"}}};

} // namespace

// Mask bits without an entry in kModifiers leave no trace in the label.
QString label(const QString &keyText, quint32 modifierMask)
{
    QString text;
    for (const Modifier &modifier : kModifiers) {
        if (modifierMask & modifier.mask)
            text += QChar(modifier.glyph);
    }
    return text + keyText;
}

QString shownLabel(const QString &storedLabel)
{
    static const std::array<std::pair<const char16_t *, const char *>, 9> keys {
        {{u"\u21A9", "Enter"}, {u"\u21E5", "Tab"}, {u"\u232B", "Backspace"}, {u"\u238B", "Esc"}, {u"\u2196", "Home"},
            {u"\u2198", "End"}, {u"\u21DE", "Page Up"}, {u"\u21DF", "Page Down"}, {u"\u2326", "Delete"}}};
    QStringList parts;
    qsizetype at = 0;
    // Glyphs as stored; a label from elsewhere may hold them in any order.
    quint32 held = 0;
    // Collects the leading modifier glyphs as bits, so order and repeats no longer matter: "⌘⇧2"
    // gives 0x300 and stops at index 2, and the result reads "Shift+Super+2".
    for (; at < storedLabel.size(); ++at) {
        const auto found = std::find_if(kModifiers.begin(), kModifiers.end(),
            [&](const Modifier &modifier) { return modifier.glyph == storedLabel.at(at).unicode(); });
        if (found == kModifiers.end())
            break;
        held |= found->mask;
    }
    for (const Modifier &modifier : kModifiers) {
        if (held & modifier.mask)
            parts << QString::fromLatin1(modifier.word);
    }
    // The rest is replaced only if it equals a glyph as a whole; "F5", "←" or longer text passes
    // unchanged.
    QString key = storedLabel.mid(at);
    for (const auto &[glyph, name] : keys) {
        if (key == QStringView(glyph))
            key = QString::fromLatin1(name);
    }
    // A label of modifiers alone gets no trailing "+", and an empty label stays empty.
    if (!key.isEmpty())
        parts << key;
    return parts.join(QLatin1Char('+'));
}

} // namespace HotKeyCodes
