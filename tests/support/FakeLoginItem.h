// A login-item service in memory: its state, the changes asked of it, and an optional failure.
#pragma once

#include "platform/LoginItem.h"

#include <QList>
#include <optional>

class FakeLoginItem final : public LoginItem
{
public:
    bool isEnabled() const override { return enabled; }
    bool setEnabled(bool value, QString *error) override
    {
        requests << value;
        if (failure) {
            if (error)
                *error = *failure;
            return false;
        }
        enabled = value;
        return true;
    }

    bool enabled = false;
    // When set, every change fails with this reason and the state stays.
    std::optional<QString> failure;
    QList<bool> requests;
};
