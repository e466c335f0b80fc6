// Versions that were installed here and did not start: the updater's scheduled checks never
// offer them again, and a check the user starts offers one only once told.
// One version a line in a private file of the program's state folder.
#pragma once

#include <QString>
#include <QStringList>

namespace RefusedVersions {

inline constexpr auto kFileName = "update-refused-versions";

QString path();
QStringList read();
// Adds `version` (once); false with the reason when the file cannot be written.
[[nodiscard]] bool add(const QString &version, QString *error);
// Takes `version` off the list (a version that did start after all); false with the reason
// when the file cannot be written.
[[nodiscard]] bool remove(const QString &version, QString *error);

} // namespace RefusedVersions
