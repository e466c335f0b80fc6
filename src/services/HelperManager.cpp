#include "services/HelperManager.h"

#include "core/DecimalText.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "core/Scheduler.h"
#include "platform/Platform.h"
#include "services/SystemHUD.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QThreadPool>
#include <atomic>
#include <future>
#include <sys/stat.h>

namespace {

const QString kFingerprintKey = QStringLiteral("helperBinaryFingerprint");

// Every registrar call of this class runs here: the launch pass, the background passes and
// the heartbeat checks. One thread, so no two of them talk to the registrar at once (two
// overlapping registrations could start two helpers) and they finish in the order asked.
QThreadPool &passPool()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(1);
    }
    return *pool;
}

// Passes on the pass thread that registered or re-registered (or tried to), counted when
// they end. A heartbeat check notes it with its reading and acts on that reading only
// while no such pass ended in between.
std::atomic<quint64> s_registrationPassesEnded {0};

// For the callers that wait anyway: on the pass thread all the same, so they never overlap
// a background pass or a heartbeat check.
void runOnPassThreadAndWait(const std::function<void()> &calls)
{
    std::promise<void> ran;
    passPool().start([&calls, &ran] {
        calls();
        ran.set_value();
    });
    ran.get_future().wait();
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

// What the main thread reads before a pass and stores after it: the registrar's calls in
// between may run on any thread, so they touch neither the preferences nor the scheduler.
struct HelperManager::Pass
{
    std::optional<QString> fingerprint;
    // No fingerprint stored yet, or a different one.
    bool binaryChanged = false;
};

HelperManager::Pass HelperManager::startPass()
{
    Pass pass;
    pass.fingerprint = currentBinaryFingerprint();
    if (pass.fingerprint)
        pass.binaryChanged = Defaults::standard().stringValue(kFingerprintKey) != pass.fingerprint;
    return pass;
}

void HelperManager::runPass(ServiceRegistrar &registrar, const Pass &pass)
{
    runRegistrationPass(registrar, pass);
    ++s_registrationPassesEnded;
}

void HelperManager::runRegistrationPass(ServiceRegistrar &registrar, const Pass &pass)
{
    const ServiceRegistrar::Status before = registrar.status();
    Log::info(QStringLiteral("helper status before register = %1").arg(ServiceRegistrar::toString(before)));

    if (pass.binaryChanged && before == ServiceRegistrar::Status::Enabled) {
        Log::info(QStringLiteral("helper binary changed since the last registration — re-registering for it"));
        reregisterWith(registrar);
        return;
    }
    if (before != ServiceRegistrar::Status::Enabled) {
        const auto registered = registrar.registerService();
        if (registered)
            Log::info(QStringLiteral("helper register() succeeded, status now = %1")
                          .arg(ServiceRegistrar::toString(registrar.status())));
        else
            Log::failure(QStringLiteral("could not register the background helper: %1 (%2)")
                             .arg(registered.error(), ServiceRegistrar::toString(before)));
    }
}

void HelperManager::finishPass(const Pass &pass)
{
    // Stored only once the pass ran, so a pass cut short is tried again for a changed helper.
    if (pass.fingerprint) {
        Defaults &defaults = Defaults::standard();
        if (!defaults.setValue(kFingerprintKey, *pass.fingerprint))
            Log::failure(QStringLiteral("could not store the helper fingerprint: %1").arg(defaults.lastError()));
    }
    confirmHeartbeat(kHeartbeatRetries);
}

void HelperManager::registerIfNeeded()
{
    const Pass pass = startPass();
    ServiceRegistrar *registrar = &service();
    runOnPassThreadAndWait([registrar, &pass] { runPass(*registrar, pass); });
    finishPass(pass);
}

void HelperManager::registerIfNeededInBackground(Done done)
{
    // The platform objects are looked up here, on the main thread, as Platform requires.
    ServiceRegistrar *registrar = &service();
    QThreadPool *pool = &passPool();
    pool->start([registrar, pool, pass = startPass(), done = std::move(done)] {
        runPass(*registrar, pass);
        const ServiceRegistrar::Status after = registrar->status();
        // The pool lives on the main thread and outlives its running tasks.
        QMetaObject::invokeMethod(
            pool,
            [pass, done, after] {
                finishPass(pass);
                if (done)
                    done(after);
            },
            Qt::QueuedConnection);
    });
}

void HelperManager::followLoginStartWith(ServiceRegistrar &registrar)
{
    if (const auto followed = registrar.followLoginStart(); !followed)
        Log::failure(QStringLiteral("could not update the helper's start at login: %1").arg(followed.error()));
}

void HelperManager::followLoginStartInBackground()
{
    ServiceRegistrar *registrar = &service();
    passPool().start([registrar] { followLoginStartWith(*registrar); });
}

void HelperManager::followLoginStartBeforeQuit()
{
    ServiceRegistrar *registrar = &service();
    runOnPassThreadAndWait([registrar] { followLoginStartWith(*registrar); });
}

void HelperManager::readStatusInBackground(StatusAnswer done)
{
    ServiceRegistrar *registrar = &service();
    QThreadPool *pool = &passPool();
    pool->start([registrar, pool, done = std::move(done)] {
        const ServiceRegistrar::Status status = registrar->status();
        QMetaObject::invokeMethod(
            pool, [done, status] { done(status); }, Qt::QueuedConnection);
    });
}

void HelperManager::finishBackgroundPassesForTesting()
{
    QThreadPool &pool = passPool();
    pool.waitForDone();
    QCoreApplication::sendPostedEvents(&pool, QEvent::MetaCall);
}

void HelperManager::reregister()
{
    ServiceRegistrar *registrar = &service();
    runOnPassThreadAndWait([registrar] {
        reregisterWith(*registrar);
        ++s_registrationPassesEnded;
    });
}

void HelperManager::reregisterWith(ServiceRegistrar &registrar)
{
    if (const auto removed = registrar.unregisterService())
        Log::info(QStringLiteral("helper unregistered"));
    else
        Log::failure(QStringLiteral("helper unregister failed: %1").arg(removed.error()));

    if (const auto registered = registrar.registerService())
        Log::info(QStringLiteral("helper re-registered, status now = %1")
                      .arg(ServiceRegistrar::toString(registrar.status())));
    else
        Log::failure(QStringLiteral("helper re-register failed: %1").arg(registered.error()));
}

void HelperManager::confirmHeartbeat(int retriesLeft)
{
    // Each call starts its own chain; calls close together run side by side.
    Scheduler::shared().schedule(kHeartbeatCheckDelayMs, [retriesLeft] {
        // Noted before the heartbeat is read: a pass ending after this may have started the helper.
        const quint64 passesEnded = s_registrationPassesEnded.load();
        // The heartbeat is read here, on the main thread; a fresh one needs no registrar call.
        if (SystemHUD::heartbeatIsFresh())
            return;
        // The registrar waits on the service manager: it is asked on the pass thread, and the
        // next check is scheduled back on the main thread.
        ServiceRegistrar *registrar = &service();
        QThreadPool *pool = &passPool();
        pool->start([registrar, pool, retriesLeft, passesEnded] {
            // A pass that ended while this check waited its turn may have brought the helper
            // up after the reading: the reading is stale, so the helper is looked at again later
            // rather than restarted or switched off.
            if (s_registrationPassesEnded.load() != passesEnded) {
                QMetaObject::invokeMethod(
                    pool, [retriesLeft] { confirmHeartbeat(retriesLeft); }, Qt::QueuedConnection);
                return;
            }
            // Not enabled includes waiting for the user's approval: that is left alone.
            if (registrar->status() != ServiceRegistrar::Status::Enabled)
                return;
            if (retriesLeft < 1) {
                Log::failure(QStringLiteral("helper still silent after re-registering — disabling it rather than "
                                            "leaving systemd to retry forever"));
                (void)registrar->unregisterService();
                ++s_registrationPassesEnded;
                return;
            }
            Log::failure(QStringLiteral("helper is registered but not running — re-registering (%1 retries left)")
                             .arg(retriesLeft));
            reregisterWith(*registrar);
            ++s_registrationPassesEnded;
            QMetaObject::invokeMethod(
                pool, [retriesLeft] { confirmHeartbeat(retriesLeft - 1); }, Qt::QueuedConnection);
        });
    });
}
