// Types the login password into the lock screen as key presses of the current keyboard map,
// then Return, and wakes the lock screen with Shift. It types only into a locker: the screen
// must be locked and a locker must hold the keyboard, or the keys would reach the focused
// application instead.
#pragma once

#include "platform/Keysyms.h"

#include <QString>
#include <QtGlobal>
#include <optional>

class SessionLock;
class SyntheticKeys;

namespace ScreenTypist {

enum class Outcome {
    typed,
    noLocker, // the screen is not locked, or no locker holds the keyboard
    layout, // a character has no key in the current map; nothing was typed
    failed, // the keys could not be posted
};

inline constexpr int kCharacterPauseMs = 8;
inline constexpr int kReturnPauseMs = 20;

// The keysym of each character typed.
using Keysyms::keysymOf;

// Presses and releases the left Shift key.
Outcome wake(SessionLock &lock, SyntheticKeys &keys);
// Each character with 8 ms between them, 20 ms, then Return; all or nothing.
Outcome typeAndSubmit(const QString &text, SessionLock &lock, SyntheticKeys &keys);

// The same through the platform's layers.
Outcome wake();
Outcome typeAndSubmit(const QString &text);

} // namespace ScreenTypist
