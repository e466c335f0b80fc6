// Whether the program is started when the user logs in.
#pragma once

#include <QString>
#include <memory>

class LoginItem
{
public:
    virtual ~LoginItem() = default;

    // True only when the program is registered and will really be started at login.
    virtual bool isEnabled() const = 0;
    // Registers or unregisters the installed program; false with the reason in *error.
    [[nodiscard]] virtual bool setEnabled(bool enabled, QString *error) = 0;

    static std::unique_ptr<LoginItem> createSystem();
};
