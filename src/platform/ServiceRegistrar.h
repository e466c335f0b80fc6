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
    // The executable the agent runs.
    virtual QString executablePath() const = 0;
};
