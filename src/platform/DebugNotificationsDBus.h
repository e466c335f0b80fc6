// The debug channel over D-Bus: the signal com.quillbeam.debug.Post at /com/quillbeam/debug,
// taken only from connections of this process's own user.
#pragma once

#include "platform/DebugNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <optional>

class DBusDebugNotifications final : public QObject, public DebugNotifications
{
    Q_OBJECT

public:
    // The Unix user behind a bus name; nothing when the bus cannot tell.
    using UidOf = std::function<std::optional<uint>(const QString &sender)>;

    // `uidOf` defaults to asking the bus (GetConnectionUnixUser).
    explicit DBusDebugNotifications(QDBusConnection bus, UidOf uidOf = {}, QObject *parent = nullptr);

    bool listen(Handler handler) override;

    // The action of one post: the text under "action" of an a{sv} or a{ss} argument, else "".
    static QString actionOf(const QDBusMessage &message);

private Q_SLOTS:
    void onPost(const QDBusMessage &message);

private:
    QDBusConnection m_bus;
    UidOf m_uidOf;
    Handler m_handler;
    bool m_listening = false;
};
