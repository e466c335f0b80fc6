// The debug channel's bus side: posts of every shape sent by another peer on a private bus.
#include "platform/DebugNotificationsDBus.h"
#include "support/PrivateBus.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using StringMap = QMap<QString, QString>;
using Owner = DBusDebugNotifications::Owner;

// The type inside the variant decides the signature on the wire: a StringMap goes out as a{ss}, a
// QVariantMap as a{sv} and a plain QString as s. The tests choose the shape of a post through this
// argument alone.
QDBusMessage post(const QVariant &argument)
{
    QDBusMessage message = QDBusMessage::createSignal(QString::fromLatin1(DebugNotifications::kPath),
        QString::fromLatin1(DebugNotifications::kInterface), QString::fromLatin1(DebugNotifications::kMember));
    message << argument;
    return message;
}

// QtDBus can only marshal this map once StringMap is registered, so a test that sends it calls
// qDBusRegisterMetaType first.
QVariant stringMap(const QString &action)
{
    return QVariant::fromValue(StringMap {{QStringLiteral("action"), action}});
}

// QtDBus knows a{sv} by itself, so tests that send only this shape need no registration. The
// action may be any variant, which allows a number where a string belongs.
QVariant variantMap(const QVariant &action)
{
    return QVariantMap {{QStringLiteral("action"), action}};
}

// Sends each post from another peer, then a marker; returns what reached the handler before it.
QStringList deliver(PrivateBus &bus, DBusDebugNotifications &channel, const QList<QDBusMessage> &posts)
{
    QStringList received;
    EXPECT_TRUE(channel.listen([&](const QString &action) { received << action; }));
    // A connection of its own makes the posts travel through the bus daemon and carry a sender
    // other than the channel's.
    QDBusConnection sender = bus.newConnection();
    for (const QDBusMessage &message : posts)
        EXPECT_TRUE(sender.send(message));
    // Messages from one connection arrive in the order they were sent. Once the marker is in, each
    // earlier post has been handed over or dropped, so a missing one shows without waiting for a
    // time-out. No post under test may use this word as its action, because it is removed from the
    // result.
    const QString marker = QStringLiteral("marker");
    EXPECT_TRUE(sender.send(post(variantMap(marker))));
    EXPECT_TRUE(waitUntil([&] { return received.contains(marker); }));
    received.removeAll(marker);
    return received;
}

} // namespace

// No look-up is passed in, so the channel finds the sender's user by its own means; both ends
// belong to this process and so to the same user. The expected list also fixes the order of
// arrival.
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

// Such posts are not dropped: the handler runs once for each, with an empty string, so five posts
// must give five entries.
TEST(DebugNotifications, PostsWithoutAStringActionCarryTheEmptyCommand)
{
    qDBusRegisterMetaType<StringMap>();
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    DBusDebugNotifications channel(bus.connection());
    QDBusMessage twoArguments = post(variantMap(QStringLiteral("close")));
    // The first argument alone would be a valid close command; the second changes the signature to
    // a{sv}s, and that must be enough to lose the action.
    twoArguments << QStringLiteral("extra");
    const QStringList received = deliver(bus, channel,
        {
            post(variantMap(42)), // a number is no command
            post(QVariantMap {}), // no key
            post(QVariant::fromValue(StringMap {{QStringLiteral("verb"), QStringLiteral("close")}})),
            post(QStringLiteral("open-nook")), // another signature
            twoArguments,
        });
    // QString's comparison does not tell null from empty, so either passes here.
    EXPECT_EQ(received, QStringList(5, QString()));
}

// The look-up is replaced by one that names another user, which lets a single user's test run play
// a foreign sender.
TEST(DebugNotifications, PostsFromAnotherUserAreDropped)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QStringList asked;
    DBusDebugNotifications channel(bus.connection(), [&](const QString &sender, DBusDebugNotifications::Answer answer) {
        asked << sender;
        // Adding one to this process's user id gives an id that is surely not its own. The answer
        // is given inside the look-up, so the verdict is in by the time the wait below sees the
        // name.
        answer(Owner::user(uint(::getuid()) + 1));
    });
    QStringList received;
    ASSERT_TRUE(channel.listen([&](const QString &action) { received << action; }));
    QDBusConnection sender = bus.newConnection();
    ASSERT_TRUE(sender.send(post(variantMap(QStringLiteral("open-nook")))));
    // Waiting for the question and not for a delivery proves that the post reached the channel; an
    // empty list alone could also mean that it had not arrived yet.
    ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }));
    // The channel asks by the unique name the bus gave the connection, which a sender cannot
    // choose for itself.
    EXPECT_EQ(asked.first(), sender.baseService());
    EXPECT_TRUE(received.isEmpty());
}

TEST(DebugNotifications, AFailedUserLookUpDropsThePost)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    bool asked = false;
    DBusDebugNotifications channel(bus.connection(), [&](const QString &, DBusDebugNotifications::Answer answer) {
        asked = true;
        // Not knowing the user has to count as a refusal, just as a foreign user does.
        answer(Owner::unknown());
    });
    QStringList received;
    ASSERT_TRUE(channel.listen([&](const QString &action) { received << action; }));
    ASSERT_TRUE(bus.newConnection().send(post(variantMap(QStringLiteral("open-nook")))));
    ASSERT_TRUE(waitUntil([&] { return asked; }));
    EXPECT_TRUE(received.isEmpty());
}

TEST(DebugNotifications, EachSenderIsAskedAboutOnceWhilePostsWaitInOrderAndAFloodIsDroppedUnasked)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    // The look-ups are held until the test answers them, as a slow bus would.
    QList<std::pair<QString, DBusDebugNotifications::Answer>> asked;
    DBusDebugNotifications channel(bus.connection(),
        [&](const QString &sender, DBusDebugNotifications::Answer answer) { asked << std::make_pair(sender, answer); });
    QStringList received;
    ASSERT_TRUE(channel.listen([&](const QString &action) { received << action; }));

    // Two peers are needed: one that will turn out to be this user and one that will not, both
    // waiting at the same time.
    QDBusConnection mine = bus.newConnection();
    QDBusConnection stranger = bus.newConnection();
    for (const char *action : {"one", "two", "three"})
        ASSERT_TRUE(mine.send(post(variantMap(QString::fromLatin1(action)))));
    // Twenty posts more than the waiting room holds, so the stranger overfills it however the rest
    // is shared out.
    for (int i = 0; i < DBusDebugNotifications::kMaxWaiting + 20; ++i)
        ASSERT_TRUE(stranger.send(post(variantMap(QStringLiteral("flood")))));
    // Many posts but two senders: two questions show that later posts join a look-up already under
    // way.
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 2; }));
    // Nothing runs before its sender is known; the flood beyond the waiting room is gone.
    QCoreApplication::processEvents();
    EXPECT_TRUE(received.isEmpty());
    // Answers are matched by name, so the test does not depend on which sender was asked about
    // first.
    for (const auto &[sender, answer] : asked)
        answer(Owner::user(sender == mine.baseService() ? uint(::getuid()) : uint(::getuid()) + 1));
    // Checked without another wait: the held posts have to be handed over, in their order, inside
    // the call to answer.
    EXPECT_EQ(received, (QStringList {"one", "two", "three"}));

    // Known senders are decided at once, without asking again.
    ASSERT_TRUE(stranger.send(post(variantMap(QStringLiteral("flood")))));
    ASSERT_TRUE(mine.send(post(variantMap(QStringLiteral("four")))));
    EXPECT_TRUE(waitUntil([&] { return received.size() == 4; }));
    EXPECT_EQ(received.last(), QStringLiteral("four"));
    // Still two, so both the accepted and the refused verdict were remembered.
    EXPECT_EQ(asked.size(), 2);
}

TEST(DebugNotifications, TheMethodIsAnsweredOnceTheSenderIsKnownAndRefusedForAnotherUser)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    // The look-up below holds this by reference, so changing it later changes the answer for the
    // next sender.
    uint answerWith = uint(::getuid());
    DBusDebugNotifications channel(bus.connection(),
        [&](const QString &, DBusDebugNotifications::Answer answer) { answer(Owner::user(answerWith)); });
    QStringList received;
    ASSERT_TRUE(channel.listen([&](const QString &action) { received << action; }));

    auto call = [&](const QString &action) {
        // Addressed to the channel's own unique name, because a method call goes to one receiver
        // while the signals in the other tests are broadcast.
        QDBusMessage message = QDBusMessage::createMethodCall(bus.connection().baseService(),
            QString::fromLatin1(DebugNotifications::kPath), QString::fromLatin1(DebugNotifications::kInterface),
            QString::fromLatin1(DebugNotifications::kMember));
        message << variantMap(action);
        // Each call from a connection of its own that leaves right after, as gdbus does.
        QDBusConnection caller = bus.newConnection();
        // The channel is served by this same thread, so a blocking call would keep it from ever
        // answering; the wait below runs the events that let it.
        QDBusPendingCall pending = caller.asyncCall(message);
        EXPECT_TRUE(waitUntil([&] { return pending.isFinished(); }));
        return pending.reply();
    };
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(call(QStringLiteral("open-nook")).type(), QDBusMessage::ReplyMessage) << i;
    // Ten calls from ten connections: each caller is new to the channel and still gets both its
    // reply and its delivery.
    EXPECT_EQ(received, QStringList(10, QStringLiteral("open-nook")));

    // The next call comes from a new connection, so no verdict remembered for an earlier caller
    // can apply and the look-up runs again.
    answerWith = uint(::getuid()) + 1;
    const QDBusMessage refused = call(QStringLiteral("close"));
    EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(refused.errorName(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
    // The refused call must not have reached the handler, so the count stays at the ten accepted
    // ones.
    EXPECT_EQ(received.size(), 10);
}

TEST(DebugNotifications, ASignalWhoseSenderLeftIsDroppedWhoeverRunsTheBus)
{
    // A bus of this user's own may be opened to other users: a sender that left before it
    // could be asked about is no one proven, whatever the bus daemon's user.
    const uint me = uint(::getuid());
    const Owner busOwners[] = {Owner::user(me), Owner::user(me + 1), Owner::unknown()};
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    for (const Owner &busOwner : busOwners) {
        // The connection stays open; only the look-up claims that it has left. A new one for each
        // pass has a new unique name, which the channel cannot have met before.
        QDBusConnection leaver = bus.newConnection();
        QStringList asked;
        DBusDebugNotifications channel(
            bus.connection(), [&](const QString &name, DBusDebugNotifications::Answer answer) {
                asked << name;
                // A question about the bus daemon itself would get the owner of this pass, so a
                // channel that fell back on the daemon's user would accept the post in the first
                // pass.
                answer(name == QLatin1String("org.freedesktop.DBus") ? busOwner : Owner::gone());
            });
        QStringList received;
        ASSERT_TRUE(channel.listen([&](const QString &action) { received << action; }));
        ASSERT_TRUE(leaver.send(post(variantMap(QStringLiteral("open-nook")))));
        ASSERT_TRUE(waitUntil([&] { return asked.contains(leaver.baseService()); }));
        // Gives a wrongly accepted post the chance to arrive before the list is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(received, QStringList {});
        // Exactly one question, about the sender: the channel must not go on to ask who runs the
        // bus.
        EXPECT_EQ(asked, QStringList {leaver.baseService()});
    }
}

TEST(DebugNotifications, ARealSenderGoneBeforeItsLookUpIsDroppedAndOneThatStaysIsTaken)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    DBusDebugNotifications channel(bus.connection());
    QStringList received;
    ASSERT_TRUE(channel.listen([&](const QString &action) { received << action; }));
    const QString leaverName = QStringLiteral("leaver");
    QString leaverService;
    {
        // Opened under a known name so that it can be closed by that name. The block matters as
        // well: Qt keeps the connection open as long as a QDBusConnection object still refers to
        // it.
        QDBusConnection leaver = QDBusConnection::connectToBus(bus.address(), leaverName);
        ASSERT_TRUE(leaver.isConnected());
        leaverService = leaver.baseService();
        ASSERT_TRUE(leaver.send(post(variantMap(QStringLiteral("from-the-leaver")))));
        // A blocking round trip on the same connection: when the reply is back, the daemon has
        // already taken the signal sent before it, so closing cannot lose the post.
        leaver.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    }
    QDBusConnection::disconnectFromBus(leaverName);
    // Gone before the channel's turn comes: no event is handled while this waits.
    QDBusMessage hasOwner = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("NameHasOwner"));
    hasOwner << leaverService;
    // At most 1000 tries a millisecond apart; the daemon notices the closed connection in its own
    // time.
    for (int i = 0; i < 1000; ++i) {
        const QDBusMessage answer = bus.connection().call(hasOwner, QDBus::Block);
        ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage);
        if (!answer.arguments().value(0).toBool())
            break;
        ::usleep(1000);
    }
    QDBusConnection stayer = bus.newConnection();
    ASSERT_TRUE(stayer.send(post(variantMap(QStringLiteral("from-the-stayer")))));
    EXPECT_TRUE(waitUntil([&] { return received.contains(QStringLiteral("from-the-stayer")); }));
    // The leaver's post reached the bus first, so had it been accepted it would stand in this list
    // ahead of the stayer's.
    EXPECT_EQ(received, QStringList {QStringLiteral("from-the-stayer")});
}
