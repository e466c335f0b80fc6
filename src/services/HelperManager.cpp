#include "services/HelperManager.h"

#include "core/DecimalText.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "core/Scheduler.h"
#include "platform/Platform.h"
#include "services/SystemHUD.h"

#include <QFile>
#include <sys/stat.h>

namespace {

const QString kFingerprintKey = QStringLiteral("helperBinaryFingerprint");

QString statusText()
{
    return ServiceRegistrar::toString(HelperManager::service().status());
}

} // namespace

ServiceRegistrar &HelperManager::service()
{
    return Platform::shared().get<ServiceRegistrar>();
}

std::optional<QString> HelperManager::currentBinaryFingerprint()
{
    struct stat info;
    if (::stat(QFile::encodeName(service().executablePath()).constData(), &info) != 0)
        return std::nullopt;
    const double modified = static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
    return QStringLiteral("%1-%2").arg(static_cast<qint64>(info.st_size)).arg(DecimalText::shortest(modified));
}

void HelperManager::registerIfNeeded()
{
    ServiceRegistrar &registrar = service();
    const ServiceRegistrar::Status before = registrar.status();
    Log::info(QStringLiteral("helper status before register = %1").arg(ServiceRegistrar::toString(before)));

    if (const auto fingerprint = currentBinaryFingerprint()) {
        Defaults &defaults = Defaults::standard();
        const auto stored = defaults.stringValue(kFingerprintKey);
        if (!defaults.setValue(kFingerprintKey, *fingerprint))
            Log::failure(QStringLiteral("could not store the helper fingerprint: %1").arg(defaults.lastError()));
        if (stored != fingerprint && before == ServiceRegistrar::Status::Enabled) {
            Log::info(QStringLiteral("helper binary changed since the last registration — re-registering for it"));
            reregister();
            confirmHeartbeat(kHeartbeatRetries);
            return;
        }
    }

    if (before != ServiceRegistrar::Status::Enabled) {
        const auto registered = registrar.registerService();
        if (registered)
            Log::info(QStringLiteral("helper register() succeeded, status now = %1").arg(statusText()));
        else
            Log::failure(QStringLiteral("could not register the background helper: %1 (%2)")
                             .arg(registered.error(), ServiceRegistrar::toString(before)));
    }
    confirmHeartbeat(kHeartbeatRetries);
}

void HelperManager::reregister()
{
    ServiceRegistrar &registrar = service();
    if (const auto removed = registrar.unregisterService())
        Log::info(QStringLiteral("helper unregistered"));
    else
        Log::failure(QStringLiteral("helper unregister failed: %1").arg(removed.error()));

    if (const auto registered = registrar.registerService())
        Log::info(QStringLiteral("helper re-registered, status now = %1").arg(statusText()));
    else
        Log::failure(QStringLiteral("helper re-register failed: %1").arg(registered.error()));
}

void HelperManager::confirmHeartbeat(int retriesLeft)
{
    // Each call starts its own chain; calls close together run side by side.
    Scheduler::shared().schedule(kHeartbeatCheckDelayMs, [retriesLeft] {
        ServiceRegistrar &registrar = service();
        // Not enabled includes waiting for the user's approval: that is left alone.
        if (registrar.status() != ServiceRegistrar::Status::Enabled)
            return;
        if (SystemHUD::heartbeatIsFresh())
            return;
        if (retriesLeft < 1) {
            Log::failure(QStringLiteral("helper still silent after re-registering — disabling it rather than leaving "
                                        "launchd to retry forever"));
            (void)registrar.unregisterService();
            return;
        }
        Log::failure(
            QStringLiteral("helper is registered but not running — re-registering (%1 retries left)").arg(retriesLeft));
        reregister();
        confirmHeartbeat(retriesLeft - 1);
    });
}
