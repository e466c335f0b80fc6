// The program's own append-only logs in the logs folder (debug, update): one
// "<UTC time>  <text>" line per record, the time in whole seconds with a trailing Z.
#pragma once

#include <QString>

namespace LogFile {

// Paths::logsDir()/<fileName>
QString path(const QString &fileName);
// Appends one record, creating the folder (0700) and the file (0600) when missing. Errors lose
// the record silently: the log is never replaced, whatever happens.
void append(const QString &fileName, const QString &text);

} // namespace LogFile
