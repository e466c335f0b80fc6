#include "platform/SecretServiceStore.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <gtest/gtest.h>

TEST(SecretServiceStore, WithNoSecretServiceOnTheBusEveryCallAnswersUnavailableAtOnce)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "run under dbus-run-session (scripts/test does)";
    const QString name = QStringLiteral("org.freedesktop.secrets");
    ASSERT_FALSE(bus.interface()->isServiceRegistered(name).value());
    ASSERT_FALSE(bus.interface()->activatableServiceNames().value().contains(name))
        << "this bus could start a Secret Service; the test needs one without";

    SecretServiceStore store(bus);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(store.find("com.quillbeam.app.opencode", "apikey").status, SecretStore::Status::Unavailable);
    EXPECT_EQ(store.store("com.quillbeam.app.localstore", "device-secret", "label", QByteArray(32, 'k')),
        SecretStore::Status::Unavailable);
    EXPECT_EQ(store.remove("com.quillbeam.app.opencode", std::nullopt), SecretStore::Status::Unavailable);
    // Far below one call timeout (5 s): the answer comes from the bus, not from waiting.
    EXPECT_LT(elapsed.elapsed(), 2000);
}
