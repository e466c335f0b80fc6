// The one translation table of hot keys: the stored form (macOS virtual key codes of the
// US layout and the modifier masks control 0x1000, option 0x800, shift 0x200, command
// 0x100) against Linux key numbers (evdev, X11 keycode = evdev + 8), X11 keysyms and Qt keys.
#pragma once

#include <QKeyEvent>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace HotKeyCodes {

inline constexpr quint32 kCommand = 0x100;
inline constexpr quint32 kShift = 0x200;
inline constexpr quint32 kOption = 0x800;
inline constexpr quint32 kControl = 0x1000;

inline constexpr quint32 kEscapeKeyCode = 53;

// The stored modifier mask of Qt's modifiers: Ctrl → control, Alt → option, Shift → shift,
// Meta (the Super key) → command; other flags are ignored.
quint32 modifierMask(Qt::KeyboardModifiers modifiers);
Qt::KeyboardModifiers qtModifiers(quint32 mask);

// The current keyboard layout as hot keys need it: the keysym each X11 keycode types without
// modifiers, 0 for none.
using UnshiftedKeysyms = std::function<quint32(quint32 x11Keycode)>;

// A pressed key as the recorder stores and shows it.
struct RecordedKey
{
    quint32 code = 0;
    QString text; // what the key types, for the label
};

// A key is stored by the character it types in the current layout (Ctrl+Alt+Z is Z on a
// German keyboard too, where Z sits on the US Y key), and grabbed by that character again, so
// the stored code, its label and the grabbed key agree on any layout. A key whose character
// has no row here (ö, a Cyrillic letter) is stored by its position instead, unless the
// character of that position sits unshifted on another key of this layout, which a grab
// would then find; such keys, and keys outside the table, cannot be stored.
std::optional<RecordedKey> recordedKey(quint32 x11Keycode, const UnshiftedKeysyms &layout);
// The X11 keycodes to grab for a stored key in this layout.
std::vector<quint32> x11KeycodesFor(quint32 keyCode, const UnshiftedKeysyms &layout);

// Where no layout is known: the key by its position on a US keyboard, or by its Qt key.
std::optional<quint32> keyCodeForX11Keycode(quint32 x11Keycode);
std::optional<quint32> keyCodeForQtKey(int qtKey);

// The key's text as the user reads it: its unshifted character upper-cased ("S", "2"),
// or its name for keys without one ("F5", "←"); "?" for codes outside the table.
QString keyText(quint32 keyCode);
// The stored label: a glyph per modifier held (control, option, shift, command, in that
// order), then the key's text, as the settings keep it: "\u2303\u2325S" for control, option, S.
QString label(const QString &keyText, quint32 modifierMask);
// A stored label as the user reads it on Linux: the modifiers as words joined with "+" and
// the keys drawn as symbols named ("Ctrl+Alt+S", "Shift+Super+2", "Ctrl+Backspace").
// Anything else in the label is kept as it is.
QString shownLabel(const QString &storedLabel);

} // namespace HotKeyCodes
