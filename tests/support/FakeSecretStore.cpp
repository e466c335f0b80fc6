/*
 * Keeps secrets in a map keyed by service and account, and lets a test make the store unavailable
 * or locked to see how callers cope. One mutex guards the data, and the find hook and unlock
 * callbacks run after it is released, so they may call the store again. Unlock requests queue up
 * until answerUnlock() settles them; setting the lock or availability posts a notice to the one
 * watcher through the application's event loop.
 */
#include "support/FakeSecretStore.h"

#include <QCoreApplication>
#include <algorithm>
#include <utility>

// Unavailable wins over NotFound, and NotFound over Locked, so a locked store still tells that an
// item is missing. The hook runs after the answer is fixed: if it locks the store or puts an item,
// this call's result does not change.
SecretStore::Lookup FakeSecretStore::find(const QString &service, const QString &account)
{
    QMutexLocker lock(&m_mutex);
    ++m_findCount;
    Lookup answer;
    if (m_unavailable)
        answer.status = Status::Unavailable;
    else if (const auto it = m_items.find({service, account}); it == m_items.end())
        answer.status = Status::NotFound;
    else if (m_locked)
        answer.status = Status::Locked;
    else
        answer = {Status::Ok, it->second};
    const auto hook = m_findHook;
    lock.unlock();
    if (hook)
        hook(service);
    return answer;
}

SecretStore::Status FakeSecretStore::store(
    const QString &service, const QString &account, const QString &, const QByteArray &secret)
{
    QMutexLocker lock(&m_mutex);
    ++m_storeCount;
    if (m_unavailable)
        return Status::Unavailable;
    if (m_locked)
        return Status::Locked;
    m_items[{service, account}] = secret;
    return Status::Ok;
}

// Works on a locked store too, and leaves findCount() alone.
SecretStore::Status FakeSecretStore::findAny(const QString &service)
{
    QMutexLocker lock(&m_mutex);
    if (m_unavailable)
        return Status::Unavailable;
    const bool any = std::any_of(
        m_items.begin(), m_items.end(), [&](const auto &entry) { return entry.first.first == service; });
    return any ? Status::Ok : Status::NotFound;
}

// Without an account, every entry of the service goes; finding nothing to remove is Ok as well.
SecretStore::Status FakeSecretStore::remove(const QString &service, const std::optional<QString> &account)
{
    QMutexLocker lock(&m_mutex);
    if (m_unavailable)
        return Status::Unavailable;
    if (m_locked)
        return Status::Locked;
    std::erase_if(m_items, [&](const auto &entry) {
        return entry.first.first == service && (!account || entry.first.second == *account);
    });
    return Status::Ok;
}

// Ignores the locked and unavailable states and is not counted in storeCount().
void FakeSecretStore::put(const QString &service, const QString &account, const QByteArray &secret)
{
    QMutexLocker lock(&m_mutex);
    m_items[{service, account}] = secret;
}

bool FakeSecretStore::isEmpty() const
{
    QMutexLocker lock(&m_mutex);
    return m_items.empty();
}

bool FakeSecretStore::contains(const QString &service, const QString &account) const
{
    QMutexLocker lock(&m_mutex);
    return m_items.count({service, account}) != 0;
}

void FakeSecretStore::setLocked(bool locked)
{
    QMutexLocker lock(&m_mutex);
    m_locked = locked;
    // tellWatcher() takes the mutex itself, so it has to be free by then.
    lock.unlock();
    tellWatcher();
}

void FakeSecretStore::setUnavailable(bool unavailable)
{
    QMutexLocker lock(&m_mutex);
    m_unavailable = unavailable;
    lock.unlock();
    tellWatcher();
}

void FakeSecretStore::watch(std::function<void()> changed)
{
    QMutexLocker lock(&m_mutex);
    m_watch = std::move(changed);
}

void FakeSecretStore::unlock(const QString &, const QString &, std::function<void(Status)> done)
{
    QMutexLocker lock(&m_mutex);
    ++m_unlockCount;
    m_unlocks << std::move(done);
}

int FakeSecretStore::unlockCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_unlockCount;
}

bool FakeSecretStore::answerUnlock(bool unlocked)
{
    QMutexLocker lock(&m_mutex);
    // Emptied first, so an unlock() made from a callback waits for the next answer.
    const QList<std::function<void(Status)>> waiting = std::exchange(m_unlocks, {});
    lock.unlock();
    if (waiting.isEmpty())
        return false;
    // Opened before the callbacks run, so a retry made inside one finds the store unlocked.
    if (unlocked)
        setLocked(false);
    for (const std::function<void(Status)> &done : waiting)
        done(unlocked ? Status::Ok : Status::Locked);
    return true;
}

void FakeSecretStore::tellWatcher()
{
    QMutexLocker lock(&m_mutex);
    // Queued, so the watcher runs later from the event loop in the application's thread and not
    // inside setLocked() or setUnavailable(). Without an application object the notice is dropped.
    if (m_watch && QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), m_watch, Qt::QueuedConnection);
}

int FakeSecretStore::storeCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_storeCount;
}

int FakeSecretStore::findCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_findCount;
}

void FakeSecretStore::setFindHook(std::function<void(const QString &service)> hook)
{
    QMutexLocker lock(&m_mutex);
    m_findHook = std::move(hook);
}
