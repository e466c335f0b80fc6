// The one translation table of hot keys: the stored form (macOS virtual key codes and the
// modifier masks control 0x1000, option 0x800, shift 0x200, command 0x100) against Linux
// key numbers (evdev, X11 keycode = evdev + 8), X11 keysyms and Qt keys.
#pragma once

#include <QKeyEvent>
#include <QString>
#include <optional>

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

// The stored key code of a key press: by its physical key (X11 keycode) when the platform
// reports one, else by its Qt key. Nothing for keys outside the table (modifier keys too).
std::optional<quint32> keyCode(const QKeyEvent &event);
std::optional<quint32> keyCodeForX11Keycode(quint32 x11Keycode);
std::optional<quint32> keyCodeForQtKey(int qtKey);

// For grabbing: the unshifted keysym of a stored key code.
std::optional<quint32> keysym(quint32 keyCode);
std::optional<quint32> x11Keycode(quint32 keyCode);

// The key's text as the user reads it: its unshifted character upper-cased ("S", "2"),
// or its name for keys without one ("F5", "←"); "?" for codes outside the table.
QString keyText(quint32 keyCode);
// ⌃⌥⇧⌘ (those held, in that order), then the key's text: ⌃⌥S, ⇧⌘2.
QString label(quint32 keyCode, quint32 modifierMask);

} // namespace HotKeyCodes
