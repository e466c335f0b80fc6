// What a shortcut's name may be, for the shortcuts tool that lists and runs the files and for
// the program that shows them: plain C++, so the tool needs no Qt. A name is shown as one row
// and handed back to run the same file, so it must read as itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ShortcutName {

// Why these bytes are no shortcut name; nothing when they are one: non-empty UTF-8, not hidden,
// no slash, no control character (C0, DEL, C1), no line or paragraph separator, and no blank
// (tab or a Unicode space) at either end.
std::optional<std::string> problem(std::string_view name);

// The name for a log line: bytes outside printable ASCII (and the backslash) as \xNN.
std::string escaped(std::string_view name);

inline bool isValid(std::string_view name)
{
    return !problem(name).has_value();
}

} // namespace ShortcutName
