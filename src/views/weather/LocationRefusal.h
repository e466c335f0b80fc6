// What the weather views say about a refused location grant, in one place so the card and the
// dashboard agree: where the desktop has a location page, the way to it; where it has none,
// that location access is not available on this system (as the permissions list says).
#pragma once

#include <QString>

namespace LocationRefusal {

// Whether a refused grant can be sent to a settings page here.
bool pageOpens();
// The card's line under "Location access is off".
QString cardSentence();
// The dashboard's action under "Unavailable".
QString actionTitle();

inline constexpr auto kCardWithPage = "Enable it for Quillbeam in Settings.";
inline constexpr auto kCardWithoutPage = "It is not available on this system.";
inline constexpr auto kActionWithPage = "Grant Location Access in Quillbeam's Settings";
inline constexpr auto kActionWithoutPage = "Location Access Is Not Available on This System";

} // namespace LocationRefusal
