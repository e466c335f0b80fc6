// The desktop's secret store, where older versions kept their secrets and where the local
// encrypted store keeps its device secret. Items are found by a service and an account,
// the two attributes a generic password is known by. The Linux backend speaks to the
// Secret Service (org.freedesktop.secrets) on the session bus.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class SecretStore
{
public:
    enum class Status {
        Ok,
        NotFound,
        Locked, // the item exists but the store will not hand it out without the user unlocking it
        Unavailable, // no secret store is running
        Failed, // the store answered with an error
    };

    struct Lookup
    {
        Status status = Status::NotFound;
        QByteArray secret; // only with Status::Ok
    };

    virtual ~SecretStore() = default;

    // Never asks the user anything: a locked store answers Locked.
    [[nodiscard]] virtual Lookup find(const QString &service, const QString &account) = 0;
    // Whether any item of the service is kept, whatever its account and even while locked:
    // Ok, NotFound, or why the store could not say. Hands out no secret.
    [[nodiscard]] virtual Status findAny(const QString &service) = 0;
    // Creates or replaces the item.
    [[nodiscard]] virtual Status store(
        const QString &service, const QString &account, const QString &label, const QByteArray &secret)
        = 0;
    // Deletes the items of the service, and of that account only when one is given.
    virtual Status remove(const QString &service, const std::optional<QString> &account) = 0;
    // Calls `changed` on the main thread whenever the store may answer differently now: a
    // collection was unlocked or changed, or the service started or stopped. It may come
    // often and for changes that matter to nobody. A store that cannot tell never calls it;
    // a later call replaces the earlier function. Made on the main thread.
    virtual void watch(std::function<void()> changed) { (void)changed; }
    // Asks the store to unlock what keeps the item (its collection; the default one when there
    // is no such item yet), which may show the user a prompt of the store's own. `done` comes
    // on the main thread once that is over: Ok when unlocked, Locked when the user dismissed
    // the prompt, else why it could not be asked. Never waits on the store. Made on the main
    // thread. A store that cannot unlock answers Failed.
    virtual void unlock(const QString &service, const QString &account, std::function<void(Status)> done)
    {
        (void)service;
        (void)account;
        done(Status::Failed);
    }

    static std::unique_ptr<SecretStore> createSystem();
};

QString toString(SecretStore::Status status);
