// A Secret Service (org.freedesktop.secrets) on a private bus, for testing the Linux backend
// and the program against the real protocol: a default collection that can be locked and
// unlocked (with the change signals a real service sends), items found by their attributes,
// encrypted ("dh-ietf1024-sha256-aes128-cbc-pkcs7") and "plain" sessions, and Unlock with the
// prompt a keyring shows, which the test answers as the user would.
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
        // Prompts a client asked to be shown, and the one waiting for the user's answer.
        int promptsShown = 0;
        QString shownPrompt;
    };

    // On a bus of its own.
    FakeSecretService();
    // On the test's bus, where the program under test finds it.
    explicit FakeSecretService(PrivateBus &bus);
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
    // How many prompts (Unlock on a locked collection, then Prompt) were put before the user.
    int promptsShown() const;
    // The user answers the prompt shown: the password typed (the collection unlocks) or the
    // prompt dismissed; Completed follows either way. False when no prompt is shown.
    bool answerPrompt(bool unlock);

private:
    void serve();

    std::unique_ptr<PrivateBus> m_ownBus;
    PrivateBus &m_bus;
    QDBusConnection m_server {QString()};
    std::shared_ptr<State> m_state = std::make_shared<State>();
    // Answers on a thread of its own: the code under test makes blocking calls.
    QThread m_thread;
    std::unique_ptr<FakeSecretServiceObject> m_object;
    bool m_serving = false;
};
