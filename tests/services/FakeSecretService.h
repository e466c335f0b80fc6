// A Secret Service (org.freedesktop.secrets) on a private bus daemon of its own, for
// testing the Linux backend against the real protocol: a default collection that can be
// locked, items found by their attributes, "plain" sessions. The daemon is private so
// that the tests which need a bus without a Secret Service can run at the same time.
#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QMap>
#include <QMutex>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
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

    // False when the daemon did not start or the name could not be claimed.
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
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    // Answers on a thread of its own: the code under test makes blocking calls.
    QThread m_thread;
    std::unique_ptr<FakeSecretServiceObject> m_object;
    bool m_serving = false;
};
