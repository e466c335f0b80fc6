// One line per event to stderr and syslog, each beginning with the process's prefix.
#pragma once

#include <QString>
#include <functional>

namespace Log {

enum class Level { Trace, Info, Failure };

// "Quillbeam: " in the program, "QuillbeamHelper: " in the helper.
void setPrefix(const QString &prefix);
QString prefix();

// Written only while the debug flag is on.
void trace(const QString &message);
void info(const QString &message);
// Always written.
void failure(const QString &message);
// A line that details the one before it: "Quillbeam:   " (three blanks) then the message.
void detail(const QString &message);
// A whole line as given, without the prefix (reports with a heading of their own).
void raw(const QString &line);

// Tests capture lines here instead of stderr; an empty function restores the default.
using Sink = std::function<void(Level, const QString &line)>;
void setSink(Sink sink);

} // namespace Log
