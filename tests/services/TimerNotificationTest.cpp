// The timer's finish notification through the real D-Bus backend, against a notification
// server on a private bus.
#include "NookControllersFixture.h"

#include "platform/UserNotificationsDBus.h"
#include "support/FakeNotificationRecorder.h"
#include "support/Wait.h"

#include <QDBusMessage>

namespace {

class TimerNotificationTest : public NookControllersFixture
{
protected:
    TimerNotificationTest()
    {
        Platform::shared().install<UserNotifications>(std::make_unique<DBusUserNotifications>(bus.connection()));
    }

    // Runs the countdown of `typed` (or of a preset) to its end and returns what the server got.
    QList<FakeNotificationRecorder::Notification> finish(double seconds, const std::optional<QString> &label)
    {
        TimerController::shared().start(seconds, label);
        scheduler->advance(qint64(seconds * 1000));
        EXPECT_EQ(TimerController::shared().remaining(), 0);
        EXPECT_TRUE(waitUntil([&] { return !server.received().isEmpty(); }));
        // Messages from one connection arrive in order: once this answer is back, any second
        // Notify would have arrived too.
        const QDBusMessage probe = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("GetCapabilities"));
        EXPECT_EQ(bus.connection().call(probe).type(), QDBusMessage::ReplyMessage);
        return server.received();
    }

    PrivateBus bus;
    FakeNotificationRecorder server {bus};
};

} // namespace

TEST_F(TimerNotificationTest, ANamedTimerSendsOneNotifyWithItsNameAndLength)
{
    ASSERT_TRUE(server.isServing());
    const auto parsed = TimerController::parse(QStringLiteral("tea 0:03"));
    ASSERT_TRUE(parsed);
    const auto received = finish(parsed->duration, parsed->label);
    ASSERT_EQ(received.size(), 1);
    const auto &notification = received.first();
    EXPECT_EQ(notification.application, "Quillbeam");
    // Named after the installed menu entry and drawn with its icon.
    EXPECT_EQ(notification.icon, "quillbeam");
    EXPECT_EQ(notification.hints.value(QStringLiteral("desktop-entry")), QVariant(QStringLiteral("quillbeam")));
    EXPECT_EQ(notification.replacesId, 0u);
    EXPECT_EQ(notification.summary, "tea: timer finished");
    EXPECT_EQ(notification.body, "0:03 is up.");
    EXPECT_TRUE(notification.actions.isEmpty());
    EXPECT_FALSE(notification.hints.contains(QStringLiteral("suppress-sound")));
    EXPECT_EQ(notification.timeoutMs, -1);
}

TEST_F(TimerNotificationTest, AnUnnamedPresetWithTheSoundOffAsksForSilence)
{
    ASSERT_TRUE(server.isServing());
    Settings::shared().setTimerSound(false);
    const double preset = TimerController::presets().at(3);
    ASSERT_EQ(preset, 1500);
    const auto received = finish(preset, std::nullopt);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first().summary, "Timer finished");
    EXPECT_EQ(received.first().body, "25:00 is up.");
    EXPECT_EQ(received.first().hints.value(QStringLiteral("suppress-sound")), QVariant(true));
    EXPECT_TRUE(sounds->played.isEmpty());
}

TEST(UserNotificationsDBus, WithoutANotificationServerPostingIsDroppedQuietly)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    DBusUserNotifications notifications(bus.connection());
    notifications.post({QStringLiteral("Timer finished"), QStringLiteral("1:00 is up."), true});
    // The bus answers the call with an error that nobody waits for; the connection stays usable.
    EXPECT_TRUE(bus.connection().isConnected());
    DBusUserNotifications disconnected(QDBusConnection(QStringLiteral("no such connection")));
    disconnected.post({QStringLiteral("x"), QStringLiteral("y"), false});
}
