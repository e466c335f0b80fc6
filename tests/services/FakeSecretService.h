// A Secret Service (org.freedesktop.secrets) on a private bus of the test's own, for
// testing the Linux backend against the real protocol: a default collection that can be
// locked, items found by their attributes, "plain" sessions.
#pragma once

#include "support/PrivateBus.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QMap>
#include <QMutex>
#include <QString>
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
    void setCollectionLocked(bool locked);
    void setHasDefaultCollection(bool has);
    int openSessions() const;

private:
    PrivateBus m_bus;
    QDBusConnection m_server {QString()};
    std::shared_ptr<State> m_state = std::make_shared<State>();
    // Answers on a thread of its own: the code under test makes blocking calls.
    QThread m_thread;
    std::unique_ptr<FakeSecretServiceObject> m_object;
    bool m_serving = false;
};
