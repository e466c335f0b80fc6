// Registration of the background volume-key helper with the graphical session: an instance of
// a systemd --user template unit per display where a user manager runs, else an XDG autostart
// entry. Synchronous calls.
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
    // Starts this session's agent now, set to start at login only while the user asked for the
    // program at login; the error text says why not.
    virtual Result<bool, QString> registerService() = 0;
    // Stops and disables this session's agent.
    virtual Result<bool, QString> unregisterService() = 0;
    // Makes what starts the helper at the next login follow whether the user asked for the
    // program at login: written while asked and this session's helper is registered, removed
    // when not asked. The running helper is left alone. Nothing to do by default.
    virtual Result<bool, QString> followLoginStart() { return Result<bool, QString>::success(true); }
    // The executable the agent runs.
    virtual QString executablePath() const = 0;
};
