// A Secret Service (org.freedesktop.secrets) on a private bus of the test's own, for
// testing the Linux backend against the real protocol: a default collection that can be
// locked and unlocked (with the change signals a real service sends), items found by their
// attributes, encrypted ("dh-ietf1024-sha256-aes128-cbc-pkcs7") and "plain" sessions.
#pragma once

#include "support/PrivateBus.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <memory>
#include <optional>

class FakeSecretServiceObject;

class FakeSecretService
{
    Q_DISABLE_COPY_MOVE(FakeSecretService)

public:
    struct Item
    {
        QMap<QString, QString> attributes;
        QString label;
        QByteArray secret;
    };

    // Shared with the object that answers on the service's thread.
    struct State
    {
        mutable QMutex mutex;
        QMap<QString, Item> items; // by object path
        bool hasDefaultCollection = true;
        bool collectionLocked = false;
        bool offersEncryption = true;
        QStringList algorithms; // of every session asked for, in order
        int openSessions = 0;
        int nextId = 1;
    };

    FakeSecretService();
    ~FakeSecretService();

    // False when the bus did not start or the name could not be claimed.
    bool isServing() const { return m_serving; }
    // The connection the code under test uses.
    QDBusConnection clientBus() const;

    void addItem(const QString &service, const QString &account, const QByteArray &secret);
    std::optional<Item> item(const QString &service, const QString &account) const;
    int itemCount() const;
    // Unlocking sends CollectionChanged and the collection's PropertiesChanged, as a keyring does.
    void setCollectionLocked(bool locked);
    void setHasDefaultCollection(bool has);
    // Without encryption only "plain" sessions are offered, as by some older services.
    void setOffersEncryption(bool offers);
    int openSessions() const;
    QStringList sessionAlgorithms() const;

private:
    PrivateBus m_bus;
    QDBusConnection m_server {QString()};
    std::shared_ptr<State> m_state = std::make_shared<State>();
    // Answers on a thread of its own: the code under test makes blocking calls.
    QThread m_thread;
    std::unique_ptr<FakeSecretServiceObject> m_object;
    bool m_serving = false;
};
