// Release version names as the update feed gives them: which may name a folder, and their order.
#pragma once

#include <QString>

namespace ReleaseVersion {

// [0-9A-Za-z][0-9A-Za-z.+-]* without "..": the only names that become a folder under versions/.
bool isSafeName(const QString &version);
// Dot-separated numbers compared as numbers; a "-suffix" sorts before the plain release
// ("2.0-beta" < "2.0"), suffixes among themselves as text; "+build" is ignored. <0, 0 or >0.
int compare(const QString &a, const QString &b);

} // namespace ReleaseVersion
