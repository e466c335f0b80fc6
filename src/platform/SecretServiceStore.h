// The secret store on Linux: the Secret Service (org.freedesktop.secrets, as offered by
// GNOME Keyring, KWallet or KeePassXC) on the session bus. Secrets travel in a "plain"
// session: the session bus is private to the user, as the service itself is.
#pragma once

#include "platform/SecretStore.h"

#include <QDBusConnection>
#include <QDBusMessage>

class SecretServiceStore final : public SecretStore
{
public:
    explicit SecretServiceStore(const QDBusConnection &bus);

    Lookup find(const QString &service, const QString &account) override;
    Status store(
        const QString &service, const QString &account, const QString &label, const QByteArray &secret) override;
    Status remove(const QString &service, const std::optional<QString> &account) override;

private:
    struct Reply
    {
        Status status = Status::Failed;
        QDBusMessage message;
    };

    // Whether a service owns the name or the bus can start one; answered by the bus itself.
    bool serviceReachable() const;
    Reply call(
        const QString &path, const QString &interface, const QString &method, const QVariantList &arguments) const;
    // The unlocked and the locked items with these attributes.
    Reply search(const QString &service, const std::optional<QString> &account) const;
    std::optional<QString> openSession(Status *status) const;
    void closeSession(const QString &session) const;

    QDBusConnection m_bus;
};
