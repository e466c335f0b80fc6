// The secret store on Linux: the Secret Service (org.freedesktop.secrets, as offered by
// GNOME Keyring, KWallet or KeePassXC) on the session bus. Secrets travel encrypted
// ("dh-ietf1024-sha256-aes128-cbc-pkcs7"); "plain" only with a service that offers nothing
// else, which is logged once.
#pragma once

#include "platform/SecretStore.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <atomic>
#include <memory>

class SecretServiceStore final : public SecretStore
{
public:
    explicit SecretServiceStore(const QDBusConnection &bus);
    ~SecretServiceStore() override;

    Lookup find(const QString &service, const QString &account) override;
    Status findAny(const QString &service) override;
    Status store(
        const QString &service, const QString &account, const QString &label, const QByteArray &secret) override;
    Status remove(const QString &service, const std::optional<QString> &account) override;
    void watch(std::function<void()> changed) override;
    // Service.Unlock on the locked items (else the default collection), then the Prompt it
    // may give, answered by its Completed signal.
    void unlock(const QString &service, const QString &account, std::function<void(Status)> done) override;

    // The session algorithms in the order they are offered.
    static constexpr auto kEncryptedAlgorithm = "dh-ietf1024-sha256-aes128-cbc-pkcs7";
    static constexpr auto kPlainAlgorithm = "plain";

private:
    struct Reply
    {
        Status status = Status::Failed;
        QDBusMessage message;
    };
    // An open session and the key its secrets are encrypted with (empty for "plain").
    struct Session
    {
        QString path;
        QByteArray key;
    };

    // Whether a service owns the name or the bus can start one; answered by the bus itself.
    bool serviceReachable() const;
    Reply call(
        const QString &path, const QString &interface, const QString &method, const QVariantList &arguments) const;
    // The unlocked and the locked items with these attributes.
    Reply search(const QString &service, const std::optional<QString> &account) const;
    std::optional<Session> openSession(Status *status) const;
    std::optional<Session> openEncryptedSession(Status *status, bool *unsupported) const;
    void closeSession(Session &session) const;

    QDBusConnection m_bus;
    // Set once the service refused the encrypted algorithm; it is not asked for again.
    mutable std::atomic_bool m_plainOnly = false;
    std::unique_ptr<QObject> m_watch;
    // Holds the unlocks under way.
    std::unique_ptr<QObject> m_unlocks;
};
