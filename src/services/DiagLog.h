// The unlock log: every step of face unlock, which runs while nobody sees the screen, as one
// line of local time and message, appended to "Quillbeam-unlock.log" in the logs folder.
// Messages never carry the login password.
#pragma once

#include <QString>

namespace DiagLog {

// Appends "HH:mm:ss.SSS  message\n" and writes the message to the system log. Line feeds in
// the message are kept, so one call may make several lines. Never fails visibly; main thread.
void write(const QString &message);

// The file written to.
QString path();

} // namespace DiagLog
