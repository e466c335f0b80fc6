// The program's version as installed: the one line of share/quillbeam-resources/VERSION, written by the build.
#pragma once

#include <QString>

namespace InstalledVersion {

// The trimmed first line of <resources>/VERSION; empty when the file is missing or blank.
QString read();
// The same for a given file (tests).
QString readFile(const QString &path);

} // namespace InstalledVersion
