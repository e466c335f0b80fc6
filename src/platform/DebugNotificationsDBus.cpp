#include "platform/DebugNotificationsDBus.h"

#include <QDBusArgument>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>
#include <QPointer>
#include <unistd.h>

namespace {

constexpr auto kBusName = "org.freedesktop.DBus";

} // namespace

// The Post method, handed to the channel with the message so the answer can wait.
class DBusDebugNotifications::Method final : public QDBusVirtualObject
{
public:
    explicit Method(DBusDebugNotifications &channel)
        : m_channel(channel)
    {
    }

    QString introspect(const QString &path) const override
    {
        Q_UNUSED(path)
        return QStringLiteral("<interface name=\"%1\"><method name=\"%2\"><arg name=\"post\" type=\"a{sv}\" "
                              "direction=\"in\"/></method></interface>")
            .arg(QLatin1String(kInterface), QLatin1String(kMember));
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        Q_UNUSED(connection)
        if (message.type() != QDBusMessage::MethodCallMessage || message.member() != QLatin1String(kMember)
            || (!message.interface().isEmpty() && message.interface() != QLatin1String(kInterface)))
            return false;
        m_channel.receive(message);
        return true;
    }

private:
    DBusDebugNotifications &m_channel;
};

std::unique_ptr<DebugNotifications> DebugNotifications::createSystem()
{
    // Session bus only: the system bus reaches other users' processes.
    return std::make_unique<DBusDebugNotifications>(QDBusConnection::sessionBus());
}

DBusDebugNotifications::DBusDebugNotifications(QDBusConnection bus, UidLookup uidOf, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_uidOf(std::move(uidOf))
{
    if (!m_uidOf) {
        m_uidOf = [this](const QString &name, Answer answer) {
            QDBusMessage ask
                = QDBusMessage::createMethodCall(QLatin1String(kBusName), QStringLiteral("/org/freedesktop/DBus"),
                    QLatin1String(kBusName), QStringLiteral("GetConnectionUnixUser"));
            ask << name;
            auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
            connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, answer] {
                const QDBusPendingReply<uint> reply = *watcher;
                watcher->deleteLater();
                if (reply.isValid())
                    answer(Owner::user(reply.value()));
                else if (reply.error().name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
                    answer(Owner::gone());
                else
                    answer(Owner::unknown());
            });
        };
    }
}

DBusDebugNotifications::~DBusDebugNotifications()
{
    if (m_method)
        m_bus.unregisterObject(QString::fromLatin1(kPath));
}

bool DBusDebugNotifications::listen(Handler handler)
{
    m_handler = std::move(handler);
    if (m_listening)
        return true;
    if (!m_bus.isConnected())
        return false;
    // A slot that takes only the message receives every signature; actionOf sorts them out.
    m_listening = m_bus.connect(QString(), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
        QString::fromLatin1(kMember), this, SLOT(onPost(QDBusMessage)));
    if (m_listening) {
        m_method = std::make_unique<Method>(*this);
        if (!m_bus.registerVirtualObject(QString::fromLatin1(kPath), m_method.get()))
            m_method.reset();
        // The match rule goes out without waiting; one round trip puts it in place on the bus,
        // so a post sent once the channel says it is armed is not missed.
        m_bus.call(QDBusMessage::createMethodCall(QLatin1String(kBusName), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    }
    return m_listening;
}

QString DBusDebugNotifications::actionOf(const QDBusMessage &message)
{
    const QString signature = message.signature();
    if (signature != QLatin1String("a{sv}") && signature != QLatin1String("a{ss}"))
        return {};
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() != 1)
        return {};
    const QString key = QString::fromLatin1(kActionKey);
    QVariant value;
    const QVariant &argument = arguments.first();
    if (argument.canConvert<QDBusArgument>()) {
        const QDBusArgument container = argument.value<QDBusArgument>();
        if (signature == QLatin1String("a{ss}")) {
            QMap<QString, QString> map;
            container >> map;
            if (map.contains(key))
                value = map.value(key);
        } else {
            QVariantMap map;
            container >> map;
            value = map.value(key);
        }
    } else if (argument.metaType() == QMetaType::fromType<QVariantMap>()) {
        value = argument.toMap().value(key);
    }
    if (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    // Only a string is a command; a number that would convert is not one.
    if (value.metaType() != QMetaType::fromType<QString>())
        return {};
    return value.toString();
}

void DBusDebugNotifications::onPost(const QDBusMessage &message)
{
    receive(message);
}

void DBusDebugNotifications::receive(const QDBusMessage &message)
{
    const bool isCall = message.type() == QDBusMessage::MethodCallMessage;
    Waiting waiting {actionOf(message), isCall ? std::optional<QDBusMessage>(message) : std::nullopt};
    if (!m_handler) {
        finish(waiting, false);
        return;
    }
    // Anyone on the bus may post; only this user drives the program.
    const QString sender = message.service();
    if (const auto known = m_knownSenders.constFind(sender); known != m_knownSenders.cend()) {
        finish(waiting, *known == uint(::getuid()));
        return;
    }
    if (sender.isEmpty() || m_waitingCount >= kMaxWaiting) {
        finish(waiting, false);
        return;
    }
    QList<Waiting> &queue = m_waiting[sender];
    queue << std::move(waiting);
    ++m_waitingCount;
    if (queue.size() > 1)
        return; // its sender is being asked about already
    const QPointer<DBusDebugNotifications> self(this);
    m_uidOf(sender, [self, sender](Owner owner) {
        if (self)
            self->settle(sender, owner);
    });
}

void DBusDebugNotifications::settle(const QString &sender, Owner owner)
{
    // A sender that left before it was asked about cannot be proven to be this user, even on a
    // bus of this user's own: such a bus may let other users on, and their posts would pass.
    const std::optional<uint> uid = owner.uid;
    const QList<Waiting> queue = m_waiting.take(sender);
    m_waitingCount -= int(queue.size());
    // A failed look-up is not remembered: the sender may be asked about again.
    if (uid) {
        if (m_knownSenders.size() >= kMaxKnownSenders)
            m_knownSenders.clear();
        m_knownSenders.insert(sender, *uid);
    }
    for (const Waiting &waiting : queue)
        finish(waiting, uid && *uid == uint(::getuid()));
}

void DBusDebugNotifications::finish(const Waiting &waiting, bool accepted)
{
    if (waiting.call) {
        m_bus.send(accepted ? waiting.call->createReply()
                            : waiting.call->createErrorReply(QDBusError::AccessDenied,
                                QStringLiteral("Only this user's processes drive the program.")));
    }
    if (accepted && m_handler)
        m_handler(waiting.action);
}
