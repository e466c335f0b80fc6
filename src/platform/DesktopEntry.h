// The pieces of the Desktop Entry format that our autostart entries and application
// launches need.
#pragma once

#include <QString>
#include <QStringList>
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

// The value of `key` in the [Desktop Entry] group with the string escapes (\s, \n, \t, \r,
// \\) undone; nothing when the key is absent. Localised variants (Name[de]) are other keys.
std::optional<QString> value(const QString &text, const QString &key);

// What an application's Exec value starts, as an argument list: quoting undone, %f %F %u
// %U and the deprecated codes dropped (no files are passed), %i, %c and %k filled in from
// `icon`, `name` and `entryPath`, %% kept as %. Nothing for an empty command, an unclosed
// quote or an unknown field code, which the rules make the whole line invalid.
std::optional<QStringList> execArguments(
    const QString &exec, const QString &icon, const QString &name, const QString &entryPath);

} // namespace DesktopEntry
