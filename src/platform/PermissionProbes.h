// The system's side of each permission check. On Linux most grants have no consent step:
// a check asks whether the thing the program needs is there and usable by this user.
#pragma once

#include "core/Paths.h"
#include "platform/PermissionStatus.h"

#include <QString>
#include <functional>
#include <memory>

class PermissionProbes
{
public:
    using Answer = std::function<void(const PermissionStatus &status)>;

    enum class AutomationTarget { MusicPlayer, Shortcuts };

    // Where the Linux checks look; tests point them at stand-ins.
    struct SystemOptions
    {
        QString devDir = QStringLiteral("/dev");
        // The on-device recogniser's English model, as Debian's "pocketsphinx-en-us" installs it.
        QString speechModelDir = QStringLiteral("/usr/share/pocketsphinx/model/en-us");
        // The program that lists and runs the user's shortcuts, installed beside this one.
        QString shortcutsRunner = Paths::executableDir() + QStringLiteral("/quillbeam-shortcuts");
    };

    // The package that brings the speech model, named where speech is not available.
    static constexpr auto kSpeechModelPackage = "pocketsphinx-en-us";

    // How long a service check waits for its D-Bus service before it gives up.
    static constexpr int kServiceTimeoutMs = 500;
    // A bus that could not be reached, or went away, is connected to again at most this often.
    static constexpr qint64 kBusRetryIntervalMs = 5000;

    virtual ~PermissionProbes() = default;

    // Local checks: they answer at once.
    virtual PermissionStatus accessibility() = 0;
    virtual PermissionStatus screenRecording() = 0;
    virtual PermissionStatus camera() = 0;
    virtual PermissionStatus calendars() = 0;
    // Granted when the on-device recogniser's model is installed; no consent step on Linux.
    virtual PermissionStatus speech() = 0;
    // Media players are driven over MPRIS on the session bus, which needs no permission.
    virtual PermissionStatus automation(AutomationTarget target) = 0;

    // Service checks: `answer` runs once on the main thread, when the service answered or
    // at the latest after kServiceTimeoutMs; never when the probes are destroyed first.
    // They never start a service: one the bus would start on demand counts as there.
    virtual void location(Answer answer) = 0;
    virtual void bluetooth(Answer answer) = 0;
    virtual void notifications(Answer answer) = 0;
    // The background helper's registration with the session (the ServiceRegistrar layer),
    // read off the main thread because the user manager may be slow; `answer` runs on the
    // main thread once the registration was read.
    virtual void loginItem(Answer answer) = 0;

    static std::unique_ptr<PermissionProbes> createSystem();
    static std::unique_ptr<PermissionProbes> createSystem(const SystemOptions &options);
};
