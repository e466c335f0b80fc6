/*
 * Translates permission kinds to fixed text names and back through one shared table, so both
 * directions agree on the spelling.
 */
#include "platform/PermissionStatus.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<PermissionStatus::Kind, const char *>, 4> kKindNames {{
    {PermissionStatus::Kind::Unknown, "unknown"},
    {PermissionStatus::Kind::Granted, "granted"},
    {PermissionStatus::Kind::NotDetermined, "notDetermined"},
    {PermissionStatus::Kind::Denied, "denied"},
}};

} // namespace

QString toString(PermissionStatus::Kind kind)
{
    for (const auto &[k, name] : kKindNames) {
        if (k == kind)
            return QString::fromLatin1(name);
    }
    // A kind without a row in the table gives a null string.
    return {};
}

std::optional<PermissionStatus::Kind> permissionStatusKindFromString(const QString &text)
{
    for (const auto &[kind, name] : kKindNames) {
        // Case counts: "Granted" matches nothing and yields nullopt.
        if (text == QLatin1String(name))
            return kind;
    }
    return std::nullopt;
}
