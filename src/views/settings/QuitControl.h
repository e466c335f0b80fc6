// The settings window's quit controls. A click quits at once, as it always has; a key that
// lands on one (a Tab too many, then Space) first asks, so quitting from the keyboard is as
// deliberate as with the pointer.
#pragma once

class QAbstractButton;
class ResetConfirmation;

namespace QuitControl {

inline constexpr auto kTitle = "Quit Quillbeam?";
inline constexpr auto kMessage = "The notch and its widgets go away until Quillbeam is started again.";

// Makes `button` quit through the shell's quit action.
void attach(QAbstractButton &button);
// The question a key press on `button` opened and that is still open; nothing otherwise.
ResetConfirmation *openQuestion(const QAbstractButton &button);

} // namespace QuitControl
