// Opens the page of the desktop's settings program where a permission is managed.
#pragma once

#include <QString>
#include <memory>

enum class SettingsPage { Camera, Location, Bluetooth, Notifications, Autostart };

// Whether the page opened; when not, a sentence the UI can show.
struct [[nodiscard]] SettingsPageAnswer
{
    bool opened = false;
    QString message;

    bool operator==(const SettingsPageAnswer &) const = default;
};

class PermissionPages
{
public:
    virtual ~PermissionPages() = default;

    virtual SettingsPageAnswer open(SettingsPage page) = 0;
    // Whether open would find a program with this page, without starting it.
    virtual bool canOpen(SettingsPage page) = 0;

    static std::unique_ptr<PermissionPages> createSystem();
};
