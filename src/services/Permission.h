// The privacy grants the program depends on, with the fixed text, symbol, colour and
// settings page the permission views show for each.
#pragma once

#include "platform/PermissionPages.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

enum class Permission {
    Accessibility,
    ScreenRecording,
    Camera,
    Calendars,
    Location,
    Bluetooth,
    Speech,
    Notifications,
    AutomationMusic,
    AutomationShortcuts,
    LoginItem,
};

struct PermissionInfo
{
    QString title;
    QString purpose; // one sentence under the title
    QString symbol; // symbol name, drawn through the symbol table
    QColor tint;
    std::optional<SettingsPage> settingsPage; // none where the desktop has no page for it
};

const PermissionInfo &permissionInfo(Permission permission);

// The stable identifier ("accessibility", "screenRecording", …).
QString toString(Permission permission);
// Exactly the identifiers toString gives; nothing for any other text.
std::optional<Permission> permissionFromString(const QString &text);

// Every permission, in declaration order.
const QList<Permission> &allPermissions();
// What the permissions window lists and grantedCount counts: all but screen recording and speech.
const QList<Permission> &offeredPermissions();
