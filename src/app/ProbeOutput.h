// Where the command-line probes print: standard output, one line per call, or a test's list.
#pragma once

#include <QString>
#include <functional>

namespace ProbeOutput {

using Print = std::function<void(const QString &line)>;

// Line-buffers standard output, so each line shows at once even through a pipe.
void lineBuffered();
// Writes the text and a line feed to standard output.
void toStandardOutput(const QString &line);

// `label` followed by blanks up to `width` characters (the reports' label column).
QString padded(const QString &label, int width);
// "HH:mm:ss" of the wall clock, for the watchers' time stamps.
QString timeStamp();

} // namespace ProbeOutput
