// The pieces of the Desktop Entry format that our autostart entries need.
#pragma once

#include <QString>
#include <optional>

namespace DesktopEntry {

// One Exec argument: quoted as the Exec rules ask (", `, $ and \ escaped inside double
// quotes, % doubled so it cannot start a field code), then escaped as a string value
// (\ doubled again). Nothing when the text holds a control character, which an Exec
// line cannot carry.
std::optional<QString> execArgument(const QString &argument);

// Whether the [Desktop Entry] group switches the entry off: Hidden=true, or the desktop's
// startup settings' X-GNOME-Autostart-enabled=false.
bool isSwitchedOff(const QString &text);

} // namespace DesktopEntry
