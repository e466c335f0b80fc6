// Registration of the background volume-key helper with the session: a systemd --user
// unit where a user manager runs, else an XDG autostart entry. Synchronous calls.
#pragma once

#include "core/Result.h"

#include <QString>
#include <memory>

class ServiceRegistrar
{
public:
    enum class Status {
        NotRegistered,
        Enabled,
        // The user blocked it (a masked unit, a hidden autostart entry): only they can allow it.
        RequiresApproval,
        // The helper executable is missing.
        NotFound,
    };

    virtual ~ServiceRegistrar() = default;

    // The helper beside the program's executable, through systemd or autostart.
    static std::unique_ptr<ServiceRegistrar> createSystem();

    static QString toString(Status status);

    virtual Status status() = 0;
    // Enables the agent and starts it now; the error text says why not.
    virtual Result<bool, QString> registerService() = 0;
    // Stops and disables it.
    virtual Result<bool, QString> unregisterService() = 0;
    // Removes what would start the helper at the next login when the user has not asked for
    // the program at login; the running helper is left alone. Nothing to do by default.
    virtual Result<bool, QString> dropUnwantedLoginStart() { return Result<bool, QString>::success(true); }
    // The executable the agent runs.
    virtual QString executablePath() const = 0;
};
