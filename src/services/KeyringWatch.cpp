/*
 * Keeps a published access state in step with the secret store. A store change or a caller starts
 * a look on a one-thread pool; its answer is queued back to the application object's thread, where
 * the flags, the published state and the waiting callbacks are updated. An unlock that succeeds
 * goes through the same look before its waiters are told.
 */
#include "services/KeyringWatch.h"

#include "platform/Platform.h"
#include "platform/SecretStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <utility>
void KeyringWatch::resetSharedForTesting()
{
    if (KeyringWatch *watch = SharedInstance<KeyringWatch>::existing())
        watch->m_store->watch({});
    SharedInstance<KeyringWatch>::resetForTesting();
}

KeyringWatch::KeyringWatch()
    : m_store(&Platform::shared().get<SecretStore>())
    , m_access(LocalStore::access())
{
    m_pool.setMaxThreadCount(1);
    // Handed on through the event loop by some stores, so it may come after the watch is gone.
    m_store->watch([watch = QPointer<KeyringWatch>(this)] {
        if (watch)
            watch->recheck();
    });
}

void KeyringWatch::recheck()
{
    if (m_looking) {
        // Requests during a look collapse into one: three of them still cause a single further
        // look.
        m_lookAgain = true;
        return;
    }
    m_looking = true;
    const QPointer<KeyringWatch> watch(this);
    // Copied here so the pool task uses the store without dereferencing the watch.
    SecretStore *store = m_store;
    m_pool.start([watch, store] {
        const LocalStore::Access access = LocalStore::recheck(store);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [watch, access] {
                if (!watch)
                    return;
                watch->m_looking = false;
                watch->publish(access);
                // The finished look may have begun before the unlock, so the m_afterLook callbacks
                // stay queued until the repeat is published.
                if (watch->m_lookAgain) {
                    watch->m_lookAgain = false;
                    watch->recheck();
                    return;
                }
                for (const std::function<void()> &told : std::exchange(watch->m_afterLook, {}))
                    told();
            },
            Qt::QueuedConnection);
    });
}

void KeyringWatch::unlock(std::function<void(bool unlocked)> done)
{
    m_unlockWaiters << std::move(done);
    if (m_unlocking)
        return;
    m_unlocking = true;
    const QPointer<KeyringWatch> watch(this);
    m_store->unlock(QString::fromLatin1(LocalStore::kDeviceSecretService),
        QString::fromLatin1(LocalStore::kDeviceSecretAccount), [watch](SecretStore::Status status) {
            if (!watch)
                return;
            const auto tell = [watch] {
                // Cleared before the waiters run, so one that calls unlock() again starts a new
                // request.
                watch->m_unlocking = false;
                const bool open = watch->m_access == LocalStore::Access::Open;
                for (const std::function<void(bool)> &waiter : std::exchange(watch->m_unlockWaiters, {}))
                    waiter(open);
            };
            if (status != SecretStore::Status::Ok) {
                tell();
                return;
            }
            // Whether the items open now is known only after a look at the device secret.
            watch->m_afterLook << tell;
            watch->recheck();
        });
}

void KeyringWatch::update()
{
    publish(LocalStore::access());
}

void KeyringWatch::publish(LocalStore::Access access)
{
    if (access == m_access)
        return;
    // Set before the signal, so slots that call access() get the new value.
    m_access = access;
    Q_EMIT accessChanged(access);
}
