/*
 * Turns text into key strokes of the current keyboard map and posts them only while a locker holds
 * the keyboard. typeAndSubmit goes from characters to keysyms, strokes and timed steps, wiping
 * each list once the next stage is done with it. The overloads without a lock or keys fetch both
 * from Platform.
 */
#include "services/ScreenTypist.h"

#include "platform/Platform.h"
#include "platform/SessionLock.h"
#include "platform/SyntheticKeys.h"

#include <QList>
#include <algorithm>

namespace {

constexpr quint32 kShiftLeft = 0xffe1; // XK_Shift_L
constexpr quint32 kReturn = 0xff0d; // XK_Return

bool lockerHoldsTheKeyboard(SessionLock &lock)
{
    return lock.isLocked() && lock.keyboardHeldByLocker();
}

// The password's keys are wiped once they are no longer needed.
template<class T> void wipe(std::vector<T> &values)
{
    // Overwritten first, because clear alone would leave the old values in the buffer.
    std::fill(values.begin(), values.end(), T {});
    values.clear();
}

} // namespace

namespace ScreenTypist {

Outcome wake(SessionLock &lock, SyntheticKeys &keys)
{
    const auto strokes = keys.strokesFor({kShiftLeft});
    if (!strokes.front())
        return Outcome::layout;
    if (!lockerHoldsTheKeyboard(lock))
        return Outcome::noLocker;
    return keys.press({KeyStep {*strokes.front(), 0}}) ? Outcome::typed : Outcome::failed;
}

Outcome typeAndSubmit(const QString &text, SessionLock &lock, SyntheticKeys &keys)
{
    std::vector<quint32> keysyms;
    bool typeable = true;
    for (const char32_t character : text.toUcs4()) {
        const auto keysym = keysymOf(character);
        typeable = typeable && keysym;
        // The 0 only fills the place of an unknown character; typeable is false by then, so the
        // list is not looked up.
        keysyms.push_back(keysym.value_or(0));
    }
    keysyms.push_back(kReturn);
    std::vector<std::optional<KeyStroke>> strokes = typeable ? keys.strokesFor(keysyms) : decltype(strokes)();
    // One character without a key refuses the whole text before anything is posted.
    typeable = typeable && std::all_of(strokes.begin(), strokes.end(), [](const auto &stroke) { return bool(stroke); });
    wipe(keysyms);
    if (!typeable) {
        wipe(strokes);
        return Outcome::layout;
    }
    std::vector<KeyStep> steps;
    for (size_t i = 0; i < strokes.size(); ++i) {
        const bool isReturn = i + 1 == strokes.size();
        // Two characters and Return get pauses of 0, 8 and 8 + 20 = 28 ms; empty text gives Return
        // alone with 20 ms.
        const int pause = (i > 0 ? kCharacterPauseMs : 0) + (isReturn ? kReturnPauseMs : 0);
        steps.push_back(KeyStep {*strokes[i], pause});
    }
    wipe(strokes);
    // Asked again just before the keys go out: they must reach a locker and nothing else.
    Outcome outcome = Outcome::noLocker;
    if (lockerHoldsTheKeyboard(lock))
        outcome = keys.press(steps) ? Outcome::typed : Outcome::failed;
    wipe(steps);
    return outcome;
}

Outcome wake()
{
    return wake(Platform::shared().get<SessionLock>(), Platform::shared().get<SyntheticKeys>());
}

Outcome typeAndSubmit(const QString &text)
{
    return typeAndSubmit(text, Platform::shared().get<SessionLock>(), Platform::shared().get<SyntheticKeys>());
}

} // namespace ScreenTypist
