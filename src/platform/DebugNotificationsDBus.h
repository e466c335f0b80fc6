// The debug channel over D-Bus at /com/quillbeam/debug: the signal com.quillbeam.debug.Post
// from anyone on the bus, and the method of the same name (for `gdbus call`, which waits for
// the answer, so its sender is still there to be checked). Only posts from connections proven
// to be of this process's own user are taken; who a sender is is asked without blocking, once
// per connection, and a post whose sender left before the answer is dropped.
#pragma once

#include "platform/DebugNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class DBusDebugNotifications final : public QObject, public DebugNotifications
{
    Q_OBJECT

public:
    // Posts waiting for their sender's user; more are dropped at once (a flood costs nothing).
    static constexpr int kMaxWaiting = 64;
    // Senders whose user is remembered; a unique bus name is never used again.
    static constexpr int kMaxKnownSenders = 1024;

    // What the bus tells of a bus name: its Unix user, that no one holds it (any more), or
    // nothing at all.
    struct Owner
    {
        static Owner user(uint uid) { return {uid, false}; }
        static Owner gone() { return {std::nullopt, true}; }
        static Owner unknown() { return {std::nullopt, false}; }

        std::optional<uint> uid;
        bool isGone = false;
    };
    using Answer = std::function<void(Owner owner)>;
    // Tells `answer`, later, who is behind a bus name.
    using UidLookup = std::function<void(const QString &name, Answer answer)>;

    // `uidOf` defaults to asking the bus (GetConnectionUnixUser) without waiting for it.
    explicit DBusDebugNotifications(QDBusConnection bus, UidLookup uidOf = {}, QObject *parent = nullptr);
    ~DBusDebugNotifications() override;

    bool listen(Handler handler) override;

    // The action of one post: the text under "action" of an a{sv} or a{ss} argument, else "".
    static QString actionOf(const QDBusMessage &message);

    // A signal or a method call of Post; a call is answered once its sender is known.
    void receive(const QDBusMessage &message);

private Q_SLOTS:
    void onPost(const QDBusMessage &message);

private:
    struct Waiting
    {
        QString action;
        std::optional<QDBusMessage> call;
    };
    class Method;

    void settle(const QString &sender, Owner owner);
    void finish(const Waiting &waiting, bool accepted);

    QDBusConnection m_bus;
    UidLookup m_uidOf;
    Handler m_handler;
    bool m_listening = false;
    std::unique_ptr<Method> m_method;
    QHash<QString, uint> m_knownSenders;
    QHash<QString, QList<Waiting>> m_waiting;
    int m_waitingCount = 0;
};
