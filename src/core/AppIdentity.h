// How the desktop knows the program: the id of its installed menu entry (dist/quillbeam.desktop)
// and that entry's values, shared by the autostart entry, notifications and GeoClue.
#pragma once

namespace AppIdentity {

// The desktop entry's id (its file name without ".desktop"), also the icon's name.
inline constexpr auto kDesktopId = "quillbeam";
inline constexpr auto kIconName = "quillbeam";
inline constexpr auto kName = "Quillbeam";
inline constexpr auto kComment = "A live notch at the top of each screen: now playing, widgets and a files tray";

} // namespace AppIdentity
