/*
 * Composes the version line from the release notes' version and a build number that tests can
 * override.
 */
#include "core/BuildInfo.h"

#include "BuildNumber.h"
#include "core/ReleaseNotes.h"

namespace {

// The outer optional says whether an override is set, the inner one is the number itself, so a
// test can also force "no build number".
std::optional<std::optional<QString>> &buildNumberOverride()
{
    static std::optional<std::optional<QString>> number;
    return number;
}

} // namespace

namespace BuildInfo {

QString shortVersion()
{
    return ReleaseNotes::currentVersion();
}

std::optional<QString> buildNumber()
{
    if (buildNumberOverride())
        return *buildNumberOverride();
    const QString configured = QString::fromUtf8(QB_BUILD_NUMBER).trimmed();
    return configured.isEmpty() ? std::nullopt : std::optional(configured);
}

QString versionLine()
{
    return QStringLiteral("Version %1 (%2)").arg(shortVersion(), buildNumber().value_or(QStringLiteral("1")));
}

void setBuildNumberForTesting(const std::optional<std::optional<QString>> &number)
{
    buildNumberOverride() = number;
}

} // namespace BuildInfo
