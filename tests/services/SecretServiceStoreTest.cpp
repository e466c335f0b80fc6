/*
 * Runs SecretServiceStore over real D-Bus connections, first on buses without a keyring and then
 * against a fake Secret Service on a private bus. A test fills the fake or locks its collection,
 * calls the store through a client connection, and compares the returned status with what the fake
 * then holds. Find, store and remove answer by return value, while unlock and watch report through
 * callbacks that the tests wait for. Some tests also count open sessions, as a call has to close
 * the one it opened.
 */
#include "platform/SecretServiceStore.h"
#include "core/Log.h"
#include "support/FakeSecretService.h"
#include "support/OwnWait.h"
#include "support/PrivateBus.h"
#include "support/TestEnvironment.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <optional>

TEST(SecretServiceStore, WithNoSecretServiceOnTheBusEveryCallAnswersUnavailableAtOnce)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "run under dbus-run-session (scripts/test does)";
    const QString name = QStringLiteral("org.freedesktop.secrets");
    // The name must be neither running nor startable: a call to a startable name would make the
    // bus launch the service, and the answer would no longer be Unavailable at once.
    ASSERT_FALSE(bus.interface()->isServiceRegistered(name).value());
    ASSERT_FALSE(bus.interface()->activatableServiceNames().value().contains(name))
        << "this bus could start a Secret Service; the test needs one without";

    SecretServiceStore store(bus);
    const OwnWait wait(QCoreApplication::applicationPid());
    EXPECT_EQ(store.find("com.quillbeam.app.opencode", "apikey").status, SecretStore::Status::Unavailable);
    EXPECT_EQ(store.store("com.quillbeam.app.localstore", "device-secret", "label", QByteArray(32, 'k')),
        SecretStore::Status::Unavailable);
    EXPECT_EQ(store.remove("com.quillbeam.app.opencode", std::nullopt), SecretStore::Status::Unavailable);
    // Far below one call timeout (5 s): the answer comes from the bus, not from waiting.
    EXPECT_LT(wait.ownMs(), 2000) << wait.elapsedMs() << " ms in all";
}

// A keyring installed on the machine (gnome-keyring's service file in /usr/share or any
// $XDG_DATA_DIRS) is never started by a test's bus: only what the test itself offers.
TEST(SecretServiceStore, ATestBusStartsOnlyTheServicesTheTestGivesItNeverAnInstalledKeyring)
{
    const TemporaryHome home;
    const QTemporaryDir machine;
    ScopedEnvironment environment;
    // Set before the PrivateBus below is made, as a daemon takes its environment when it starts.
    environment.set("XDG_DATA_DIRS", QFile::encodeName(machine.path()) + ":/usr/local/share:/usr/share");
    // Writes a D-Bus service file, which is what makes a name startable on a bus that reads the
    // folder. The program it names is not run here, since the test only reads the list of
    // startable names.
    const auto offer = [](const QString &folder, const QString &name) {
        ASSERT_TRUE(QDir().mkpath(folder + "/dbus-1/services"));
        QFile entry(folder + "/dbus-1/services/" + name + ".service");
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=/bin/true\n").arg(name).toUtf8());
    };
    // Plays the installed keyring: it lies in a folder of $XDG_DATA_DIRS, while the next one lies
    // in the test's own data folder and has to be found.
    offer(machine.path(), QStringLiteral("org.freedesktop.secrets"));
    offer(home.file(QStringLiteral("data")), QStringLiteral("org.example.Offered")); // $XDG_DATA_HOME

    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
    const QStringList activatable = bus.connection().interface()->activatableServiceNames().value();
    EXPECT_TRUE(activatable.contains(QStringLiteral("org.example.Offered"))) << activatable.join(' ').toStdString();
    EXPECT_FALSE(activatable.contains(QStringLiteral("org.freedesktop.secrets")));
    // Nor anything else the machine installed: only the bus itself and what was offered.
    QStringList others = activatable;
    // The bus lists its own name among the startable ones, so that is taken out before the rest is
    // expected to be empty.
    others.removeAll(QStringLiteral("org.freedesktop.DBus"));
    others.removeAll(QStringLiteral("org.example.Offered"));
    EXPECT_TRUE(others.isEmpty()) << others.join(' ').toStdString();
}

// The service is declared before the store because the store is built from its bus connection.
// Members are destroyed in reverse, so the service also outlives the store. The constructor uses
// EXPECT, as ASSERT returns from its function and cannot be used in a constructor.
class SecretServiceStoreWithService : public ::testing::Test
{
public:
    SecretServiceStoreWithService() { EXPECT_TRUE(service.isServing()) << "could not start a private dbus-daemon"; }

    FakeSecretService service;
    SecretServiceStore store {service.clientBus()};
};

TEST_F(SecretServiceStoreWithService, FindsASecretByServiceAndAccountAndClosesItsSession)
{
    // The length is passed because the bytes hold a zero, at which a constructor that measures the
    // text itself would stop.
    const QByteArray binary("k\0\xff\x01 secret", 10);
    service.addItem("com.quillbeam.app.opencode", "apikey", binary);
    // Shares the service name with the first item, so a search that ignored the account could
    // return the wrong secret.
    service.addItem("com.quillbeam.app.opencode", "other", "not this one");

    const SecretStore::Lookup found = store.find("com.quillbeam.app.opencode", "apikey");
    EXPECT_EQ(found.status, SecretStore::Status::Ok);
    EXPECT_EQ(found.secret, binary);
    EXPECT_EQ(service.openSessions(), 0);

    EXPECT_EQ(store.find("com.quillbeam.app.opencode", "nobody").status, SecretStore::Status::NotFound);
    // The item is still there, so the answer must be Locked and not NotFound, and must carry no
    // secret.
    service.setCollectionLocked(true);
    const SecretStore::Lookup locked = store.find("com.quillbeam.app.opencode", "apikey");
    EXPECT_EQ(locked.status, SecretStore::Status::Locked);
    EXPECT_TRUE(locked.secret.isEmpty());
}

TEST_F(SecretServiceStoreWithService, StoresIntoTheDefaultCollectionReplacingTheSameItem)
{
    ASSERT_EQ(store.store("com.quillbeam.app.localstore", "device-secret", "Quillbeam", QByteArray(32, 'a')),
        SecretStore::Status::Ok);
    // The same service and account as before: the new secret takes the old one's place, so the
    // count stays at 1.
    ASSERT_EQ(store.store("com.quillbeam.app.localstore", "device-secret", "Quillbeam", QByteArray(32, 'b')),
        SecretStore::Status::Ok);
    EXPECT_EQ(service.itemCount(), 1);
    const auto item = service.item("com.quillbeam.app.localstore", "device-secret");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->secret, QByteArray(32, 'b'));
    EXPECT_EQ(item->label, "Quillbeam");
    EXPECT_EQ(store.find("com.quillbeam.app.localstore", "device-secret").secret, QByteArray(32, 'b'));
    EXPECT_EQ(service.openSessions(), 0);
}

TEST_F(SecretServiceStoreWithService, ALockedOrMissingCollectionStoresNothing)
{
    service.setCollectionLocked(true);
    EXPECT_EQ(store.store("s", "a", "label", "x"), SecretStore::Status::Locked);
    service.setCollectionLocked(false);
    // Unlocked, but with no collection to store into: this is Failed, which callers can tell from
    // Locked, where unlocking would help.
    service.setHasDefaultCollection(false);
    EXPECT_EQ(store.store("s", "a", "label", "x"), SecretStore::Status::Failed);
    EXPECT_EQ(service.itemCount(), 0);
}

TEST_F(SecretServiceStoreWithService, RemovesOneAccountOrEveryItemOfTheService)
{
    service.addItem("com.quillbeam.app.face", "enrollment", "1");
    service.addItem("com.quillbeam.app.face", "spare", "2");
    service.addItem("com.quillbeam.app.opencode", "apikey", "3");

    EXPECT_EQ(store.remove("com.quillbeam.app.face", QStringLiteral("enrollment")), SecretStore::Status::Ok);
    EXPECT_FALSE(service.item("com.quillbeam.app.face", "enrollment"));
    EXPECT_TRUE(service.item("com.quillbeam.app.face", "spare"));

    // Without an account, whatever is left of this service goes; the item of the other service
    // must survive.
    EXPECT_EQ(store.remove("com.quillbeam.app.face", std::nullopt), SecretStore::Status::Ok);
    EXPECT_FALSE(service.item("com.quillbeam.app.face", "spare"));
    EXPECT_TRUE(service.item("com.quillbeam.app.opencode", "apikey"));

    // A locked collection refuses the removal, and the item has to be there afterwards.
    service.setCollectionLocked(true);
    EXPECT_EQ(store.remove("com.quillbeam.app.opencode", std::nullopt), SecretStore::Status::Locked);
    EXPECT_TRUE(service.item("com.quillbeam.app.opencode", "apikey"));
}

TEST_F(SecretServiceStoreWithService, SecretsCrossTheBusEncryptedAndInTheClearOnlyWhenNothingElseIsOffered)
{
    QStringList lines;
    Log::setSink([&](Log::Level, const QString &line) { lines << line; });
    const QByteArray secret("device \0secret", 14);
    ASSERT_EQ(
        store.store("com.quillbeam.app.localstore", "device-secret", "Quillbeam", secret), SecretStore::Status::Ok);
    EXPECT_EQ(service.item("com.quillbeam.app.localstore", "device-secret")->secret, secret)
        << "the service decrypted what it was sent";
    EXPECT_EQ(store.find("com.quillbeam.app.localstore", "device-secret").secret, secret);
    // One entry for the store call and one for the find, as each opens a session of its own.
    EXPECT_EQ(service.sessionAlgorithms(), QStringList(2, QStringLiteral("dh-ietf1024-sha256-aes128-cbc-pkcs7")));
    EXPECT_TRUE(lines.isEmpty());

    service.setOffersEncryption(false);
    // A new store object, so that the choice of algorithm starts afresh against a service that now
    // takes only plain sessions.
    SecretServiceStore older(service.clientBus());
    EXPECT_EQ(older.find("com.quillbeam.app.localstore", "device-secret").secret, secret);
    EXPECT_EQ(older.store("s", "a", "label", "x"), SecretStore::Status::Ok);
    // Skips the two entries of the first half. The find tries the encrypted algorithm, is refused
    // and falls back to plain; the store call then goes straight to plain, so the object remembers
    // the refusal.
    EXPECT_EQ(
        service.sessionAlgorithms().mid(2), (QStringList {"dh-ietf1024-sha256-aes128-cbc-pkcs7", "plain", "plain"}))
        << "the encrypted algorithm is asked for once, then plain only";
    // Two plain sessions were opened, but the warning is logged once.
    EXPECT_EQ(lines,
        QStringList {"Quillbeam: the Secret Service offers no encrypted session; its secrets cross the session bus in "
                     "the clear"});
    EXPECT_EQ(service.openSessions(), 0);
    // The sink refers to the local list of lines, so it is taken off before that list goes away.
    Log::setSink({});
}

TEST_F(SecretServiceStoreWithService, UnlockingACollectionIsPassedOnToTheWatcher)
{
    int changes = 0;
    store.watch([&] { ++changes; });
    service.setCollectionLocked(true);
    // Waits for the news of the locking first and takes the count from there, so that the
    // unlocking has to add to it. The number of calls for one change is left open.
    ASSERT_TRUE(waitUntil([&] { return changes >= 1; }));
    const int afterLocking = changes;
    service.setCollectionLocked(false);
    EXPECT_TRUE(waitUntil([&] { return changes > afterLocking; }));
}

TEST_F(SecretServiceStoreWithService, UnlockShowsTheKeyringsPromptAndSaysHowTheUserAnswered)
{
    const struct
    {
        const char *what;
        bool locked;
        bool hasItem;
        std::optional<bool> typed; // the user's answer to the prompt, when one is shown
        SecretStore::Status answer;
    } cases[] = {
        {"the password typed, for the item's collection", true, true, true, SecretStore::Status::Ok},
        {"the password typed, for the default collection", true, false, true, SecretStore::Status::Ok},
        {"the prompt dismissed", true, true, false, SecretStore::Status::Locked},
        {"already open: no prompt", false, true, std::nullopt, SecretStore::Status::Ok},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own service and store, so the prompt count starts at 0 and no
        // unlocked collection carries over.
        FakeSecretService fresh;
        ASSERT_TRUE(fresh.isServing());
        SecretServiceStore client(fresh.clientBus());
        if (c.hasItem)
            fresh.addItem("com.quillbeam.app.localstore", "device-secret", QByteArray(32, 's'));
        // Locked only after the item is in place, so the case starts with a secret that exists but
        // cannot be read.
        fresh.setCollectionLocked(c.locked);

        std::optional<SecretStore::Status> answered;
        // The answer comes through a callback, as it may have to wait for the user to deal with
        // the prompt.
        client.unlock("com.quillbeam.app.localstore", "device-secret",
            [&](SecretStore::Status status) { answered = status; });
        if (c.typed) {
            ASSERT_TRUE(waitUntil([&] { return fresh.promptsShown() == 1; })) << "no prompt was shown";
            // While the prompt is open there must be no answer yet; only answerPrompt below, with
            // true for a typed password and false for a dismissal, may bring it.
            EXPECT_FALSE(answered) << "answered before the user did";
            ASSERT_TRUE(fresh.answerPrompt(*c.typed));
        }
        ASSERT_TRUE(waitUntil([&] { return answered.has_value(); }));
        EXPECT_EQ(*answered, c.answer);
        EXPECT_EQ(fresh.promptsShown(), c.typed ? 1 : 0);
        const SecretStore::Lookup found = client.find("com.quillbeam.app.localstore", "device-secret");
        // Checks the answer against the collection itself: the secret is readable after Ok and
        // still locked after a dismissal. The case without an item has nothing to find and is left
        // out.
        if (c.hasItem) {
            EXPECT_EQ(found.status,
                c.answer == SecretStore::Status::Ok ? SecretStore::Status::Ok : SecretStore::Status::Locked);
        }
    }
}

TEST(SecretServiceStore, UnlockWithNoSecretServiceSaysSoWithoutAPrompt)
{
    // A bus with no Secret Service on it: the callback must still run, or a caller would wait for
    // good.
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    SecretServiceStore store(bus.connection());
    std::optional<SecretStore::Status> answered;
    store.unlock("com.quillbeam.app.localstore", "device-secret", [&](SecretStore::Status status) { answered = status; });
    ASSERT_TRUE(waitUntil([&] { return answered.has_value(); }));
    EXPECT_EQ(*answered, SecretStore::Status::Unavailable);
}
