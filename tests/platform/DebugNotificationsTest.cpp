// The debug channel's bus side: posts of every shape sent by another peer on a private bus.
#include "platform/DebugNotificationsDBus.h"
#include "support/PrivateBus.h"
#include "support/Wait.h"

#include <QDBusMetaType>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using StringMap = QMap<QString, QString>;

QDBusMessage post(const QVariant &argument)
{
    QDBusMessage message = QDBusMessage::createSignal(QString::fromLatin1(DebugNotifications::kPath),
        QString::fromLatin1(DebugNotifications::kInterface), QString::fromLatin1(DebugNotifications::kMember));
    message << argument;
    return message;
}

QVariant stringMap(const QString &action)
{
    return QVariant::fromValue(StringMap {{QStringLiteral("action"), action}});
}

QVariant variantMap(const QVariant &action)
{
    return QVariantMap {{QStringLiteral("action"), action}};
}

// Sends each post from another peer, then a marker; returns what reached the handler before it.
QStringList deliver(PrivateBus &bus, DBusDebugNotifications &channel, const QList<QDBusMessage> &posts)
{
    QStringList received;
    EXPECT_TRUE(channel.listen([&](const QString &action) { received << action; }));
    QDBusConnection sender = bus.newConnection();
    for (const QDBusMessage &message : posts)
        EXPECT_TRUE(sender.send(message));
    const QString marker = QStringLiteral("marker");
    EXPECT_TRUE(sender.send(post(variantMap(marker))));
    EXPECT_TRUE(waitUntil([&] { return received.contains(marker); }));
    received.removeAll(marker);
    return received;
}

} // namespace

TEST(DebugNotifications, StringActionsOfEitherMapShapeArrive)
{
    qDBusRegisterMetaType<StringMap>();
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    DBusDebugNotifications channel(bus.connection());
    const QStringList received = deliver(
        bus, channel, {post(stringMap(QStringLiteral("open-nook"))), post(variantMap(QStringLiteral("close")))});
    EXPECT_EQ(received, (QStringList {QStringLiteral("open-nook"), QStringLiteral("close")}));
}

TEST(DebugNotifications, PostsWithoutAStringActionCarryTheEmptyCommand)
{
    qDBusRegisterMetaType<StringMap>();
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    DBusDebugNotifications channel(bus.connection());
    QDBusMessage twoArguments = post(variantMap(QStringLiteral("close")));
    twoArguments << QStringLiteral("extra");
    const QStringList received = deliver(bus, channel,
        {
            post(variantMap(42)), // a number is no command
            post(QVariantMap {}), // no key
            post(QVariant::fromValue(StringMap {{QStringLiteral("verb"), QStringLiteral("close")}})),
            post(QStringLiteral("open-nook")), // another signature
            twoArguments,
        });
    EXPECT_EQ(received, QStringList(5, QString()));
}

TEST(DebugNotifications, PostsFromAnotherUserAreDropped)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QStringList asked;
    DBusDebugNotifications channel(bus.connection(), [&](const QString &sender) -> std::optional<uint> {
        asked << sender;
        return uint(::getuid()) + 1;
    });
    QStringList received;
    ASSERT_TRUE(channel.listen([&](const QString &action) { received << action; }));
    QDBusConnection sender = bus.newConnection();
    ASSERT_TRUE(sender.send(post(variantMap(QStringLiteral("open-nook")))));
    ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }));
    EXPECT_EQ(asked.first(), sender.baseService());
    EXPECT_TRUE(received.isEmpty());
}

TEST(DebugNotifications, AFailedUserLookUpDropsThePost)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    bool asked = false;
    DBusDebugNotifications channel(bus.connection(), [&](const QString &) -> std::optional<uint> {
        asked = true;
        return std::nullopt;
    });
    QStringList received;
    ASSERT_TRUE(channel.listen([&](const QString &action) { received << action; }));
    ASSERT_TRUE(bus.newConnection().send(post(variantMap(QStringLiteral("open-nook")))));
    ASSERT_TRUE(waitUntil([&] { return asked; }));
    EXPECT_TRUE(received.isEmpty());
}
