// The answer to "may this program use it?": the four outcomes of a permission check, each
// with a short reason the permission views can show under the title.
#pragma once

#include <QString>
#include <optional>

struct PermissionStatus
{
    enum class Kind {
        Unknown, // cannot be determined; the reason says why
        Granted,
        NotDetermined, // not asked or not answered yet, or nothing to use yet
        Denied, // refused, restricted or otherwise not usable
    };

    Kind kind = Kind::NotDetermined;
    QString reason;

    static PermissionStatus unknown(QString reason) { return {Kind::Unknown, std::move(reason)}; }
    static PermissionStatus granted(QString reason = {}) { return {Kind::Granted, std::move(reason)}; }
    static PermissionStatus notDetermined(QString reason = {}) { return {Kind::NotDetermined, std::move(reason)}; }
    static PermissionStatus denied(QString reason = {}) { return {Kind::Denied, std::move(reason)}; }

    bool isGranted() const { return kind == Kind::Granted; }

    // The reason takes part, so a new reason is a change the views see.
    bool operator==(const PermissionStatus &) const = default;
};

QString toString(PermissionStatus::Kind kind);
std::optional<PermissionStatus::Kind> permissionStatusKindFromString(const QString &text);
