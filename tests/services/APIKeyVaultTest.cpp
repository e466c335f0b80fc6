/*
 * Drives the shared key vault through loading, storing and forgetting a key, and checks where the
 * key ends up: sealed in a local-store file, waiting for a locked keyring, or kept nowhere. The
 * vault's first read runs on the thread pool, so the tests wait for it unless they mean to act in
 * the middle of it. A sealed file needs the device secret, which lives in the keyring, so the
 * keyring's state decides what the vault can open or write. The first fixture uses a fake keychain
 * inside the process; the second puts the real Secret Service client on a private bus.
 */
#include "support/FakeSecretService.h"
#include "StoreFixture.h"

#include "core/BackgroundJobs.h"
#include "core/Defaults.h"
#include "platform/SecretServiceStore.h"
#include "services/APIKeyVault.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <functional>
#include <optional>

namespace {

const QString kItem = QString::fromLatin1(LocalStore::kOpencodeKeyItem);
// Service and account together address the older keyring copy, which the vault moves into a sealed
// file.
const QString kService = QStringLiteral("com.quillbeam.app.opencode");
const QString kAccount = QStringLiteral("apikey");

} // namespace

class APIKeyVaultTest : public StoreTest
{
public:
    APIKeyVaultTest()
    {
        // The device secret is made up front, so tests that hold the Keychain hold only the move.
        EXPECT_TRUE(LocalStore::key(kItem));
    }
    // Runs before the base fixture's destructor, so the shared vault is gone before the store
    // under it is taken down, and the next test creates its own.
    ~APIKeyVaultTest() override { APIKeyVault::resetSharedForTesting(); }

    // Waits for the pool's first read, because hasKey() means nothing before it ends. The check is
    // an EXPECT since gtest's ASSERT macros need a function returning void.
    APIKeyVault &loadedVault()
    {
        APIKeyVault &vault = APIKeyVault::shared();
        EXPECT_TRUE(waitUntil([&] { return vault.isLoaded(); }));
        return vault;
    }
};

TEST_F(APIKeyVaultTest, UsesTheOpencodeServiceAndAccount)
{
    APIKeyVault &vault = loadedVault();
    EXPECT_EQ(vault.service(), kService);
    EXPECT_EQ(vault.account(), kAccount);
}

TEST_F(APIKeyVaultTest, StoringTrimsTheKeySealsItAndDropsTheKeychainCopy)
{
    APIKeyVault &vault = loadedVault();
    // Put in after loading, when the first move has already found nothing, so the copy's
    // disappearance below is the work of store().
    keychain->put(kService, kAccount, "old");
    int changed = 0;
    QObject::connect(&vault, &APIKeyVault::hasKeyChanged, [&] { ++changed; });

    // The two leading spaces and the trailing newline must go, while the nine characters between
    // them stay as typed.
    vault.store("  sk-abc123\n");

    EXPECT_TRUE(vault.hasKey());
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(LocalStore::readSecret(kItem), "sk-abc123");
    EXPECT_EQ(APIKeyVault::load(vault.service(), vault.account()), "sk-abc123");
    EXPECT_FALSE(keychain->contains(kService, kAccount));
    EXPECT_FALSE(allLogText().contains("sk-abc123"));
}

TEST_F(APIKeyVaultTest, ABlankKeyChangesNothing)
{
    APIKeyVault &vault = loadedVault();
    int changed = 0;
    QObject::connect(&vault, &APIKeyVault::hasKeyChanged, [&] { ++changed; });
    // Trims to nothing and is ignored, unlike a sealed file that already exists with empty
    // content, which counts as a key.
    vault.store(" \n\t ");
    EXPECT_FALSE(vault.hasKey());
    EXPECT_EQ(changed, 0);
    EXPECT_FALSE(QFile::exists(itemPath(kItem)));
}

TEST_F(APIKeyVaultTest, StoringSaysWhetherTheKeyWasKeptAndWhyNot)
{
    APIKeyVault &vault = loadedVault();
    EXPECT_EQ(vault.store("sk-kept"), APIKeyVault::Kept::Stored);
    EXPECT_EQ(vault.store("  "), APIKeyVault::Kept::Stored) << "nothing to keep";
    EXPECT_EQ(LocalStore::closure(), LocalStore::Closure::None);

    // The device secret went into the Secret Service, which no longer runs in this session.
    keychain->setUnavailable(true);
    // Makes the store start afresh, so the next store() has to face the missing service.
    LocalStore::resetForTesting();
    EXPECT_EQ(vault.store("sk-lost"), APIKeyVault::Kept::NotKept);
    EXPECT_EQ(LocalStore::closure(), LocalStore::Closure::SecretServiceNotRunning);
    // A missing service differs from a locked one: no unlock can be waited for, so the key is
    // reported as not kept and the vault does not count as locked.
    EXPECT_FALSE(vault.isLocked());
    EXPECT_FALSE(allLogText().contains("sk-lost"));

    // Once it runs again, the same key is kept.
    keychain->setUnavailable(false);
    EXPECT_EQ(vault.store("sk-lost"), APIKeyVault::Kept::Stored);
    EXPECT_EQ(LocalStore::closure(), LocalStore::Closure::None);
    EXPECT_EQ(LocalStore::readSecret(kItem), "sk-lost");
}

TEST_F(APIKeyVaultTest, ForgettingRemovesTheFileAndTheKeychainItem)
{
    APIKeyVault &vault = loadedVault();
    vault.store("sk-abc123");
    // Added after store(), which would have removed the copy itself; now forget() has to do it.
    keychain->put(kService, kAccount, "old");

    vault.forget();

    EXPECT_FALSE(vault.hasKey());
    EXPECT_FALSE(QFile::exists(itemPath(kItem)));
    EXPECT_FALSE(keychain->contains(kService, kAccount));
    // Load must give no value at all, which callers can tell from an empty key.
    EXPECT_EQ(APIKeyVault::load(vault.service(), vault.account()), std::nullopt);
}

TEST_F(APIKeyVaultTest, CreationLoadsFromTheStoreOrMovesTheKeychainItem)
{
    const struct
    {
        const char *what;
        // Takes the fixture as an argument so the lambdas need no capture. An ASSERT inside one
        // leaves the lambda alone, and the checks in the loop still run.
        std::function<void(StoreTest &)> setUp;
        bool hasKey;
        // The marker records that the keyring was asked and the move is settled, whether an item
        // was found or not. A file that already exists, even a damaged one, leaves it unset.
        bool markerSet;
    } cases[] = {
        {"a sealed file", [](StoreTest &) { ASSERT_TRUE(LocalStore::writeSecret("sk-file", kItem)); }, true, false},
        {"an empty sealed file still counts as a key",
            [](StoreTest &) { ASSERT_TRUE(LocalStore::writeSecret(QByteArray(), kItem)); }, true, false},
        {"a Keychain item", [](StoreTest &t) { t.keychain->put(kService, kAccount, "sk-old"); }, true, true},
        {"nothing anywhere", [](StoreTest &) {}, false, true},
        {"a damaged file", [](StoreTest &t) { t.writeFileBytes(kItem, QByteArray(40, 'z')); }, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The order matters: clear the store, drop the previous row's vault, make the device
        // secret, then set up the row. Creating the vault starts its first read, so the row's data
        // must be in place by then.
        startOver();
        APIKeyVault::resetSharedForTesting();
        ASSERT_TRUE(LocalStore::key(kItem));
        c.setUp(*this);

        APIKeyVault &vault = APIKeyVault::shared();
        // Even a sealed file may wait on the keyring for the device secret.
        EXPECT_FALSE(vault.isLoaded()) << "the first read runs on the thread pool";
        ASSERT_TRUE(waitUntil([&] { return vault.isLoaded(); }));
        EXPECT_EQ(vault.hasKey(), c.hasKey);
        EXPECT_EQ(Defaults::standard().boolValue("localstore.migrated.opencode-key"), c.markerSet);
        EXPECT_FALSE(keychain->contains(kService, kAccount));
    }
    // Looked for after the loop, so the log has to span the rows: the move comes from the Keychain
    // row, the failed decryption from the row with forty 'z' bytes.
    EXPECT_TRUE(log().contains("Quillbeam: moved com.quillbeam.app.opencode out of the keyring"));
    EXPECT_TRUE(log().contains("Quillbeam: opencode-key could not be decrypted on this computer"));
}

TEST_F(APIKeyVaultTest, AKeyStoredOrForgottenWhileTheMoveRunsWins)
{
    const struct
    {
        const char *what;
        // A null array means no item in the keyring; the check below is isNull() so that an empty
        // item would still be put there.
        QByteArray inKeychain;
        std::function<void(APIKeyVault &)> act;
        std::optional<QString> key;
    } cases[] = {
        {"stored, the Keychain has nothing", QByteArray(), [](APIKeyVault &v) { v.store("sk-new"); }, "sk-new"},
        {"stored, the Keychain has an older key", "sk-old", [](APIKeyVault &v) { v.store("sk-new"); }, "sk-new"},
        {"forgotten after the Keychain handed the key over", "sk-old", [](APIKeyVault &v) { v.forget(); },
            std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        APIKeyVault::resetSharedForTesting();
        ASSERT_TRUE(LocalStore::key(kItem));
        if (!c.inKeychain.isNull())
            keychain->put(kService, kAccount, c.inKeychain);
        // The Keychain answers the move, then stalls until the user has acted.
        KeychainHold hold(*keychain, kService);

        // The hold must exist before the vault does, because creating the vault starts the move on
        // the pool.
        APIKeyVault &vault = APIKeyVault::shared();
        // Ensures the move has already asked the keyring, so the user's action falls between the
        // answer and the end of the move. For the forget row, "sk-old" is then in the move's hands
        // and must still be discarded.
        ASSERT_TRUE(hold.waitUntilAsked());
        c.act(vault);
        hold.release();
        ASSERT_TRUE(waitUntil([&] { return vault.isLoaded(); }));

        EXPECT_EQ(vault.hasKey(), c.key.has_value());
        EXPECT_EQ(APIKeyVault::load(vault.service(), vault.account()), c.key);
        EXPECT_FALSE(keychain->contains(kService, kAccount));
        // The next start sees the same.
        APIKeyVault::resetSharedForTesting();
        // Unlike startOver(), restart() keeps what was written. A late move that put "sk-old" in
        // the file could go unnoticed in the running vault, but would show up here.
        restart();
        EXPECT_EQ(loadedVault().hasKey(), c.key.has_value());
    }
}

TEST_F(APIKeyVaultTest, LoadMovesAKeychainItemAndRejectsBytesThatAreNotUtf8)
{
    keychain->put(kService, kAccount, "sk-from-keychain");
    // Works without a shared vault: the static load finds the keyring item, moves it and returns
    // the key in the same call.
    EXPECT_EQ(APIKeyVault::load(kService, kAccount), "sk-from-keychain");
    EXPECT_FALSE(keychain->contains(kService, kAccount));

    // The bytes 0xff and 0xfe cannot occur in UTF-8. The file opens correctly, yet load() must
    // return nothing instead of a key with replacement characters.
    ASSERT_TRUE(LocalStore::writeSecret(QByteArray("sk-\xff\xfe"), kItem));
    EXPECT_EQ(APIKeyVault::load(kService, kAccount), std::nullopt);
}

// With the keyring locked a stored key used to read as absent, and a new one was dropped
// with a log line.
TEST_F(APIKeyVaultTest, WithTheKeyringLockedAStoredKeyWaitsAndANewOneIsWrittenOnceItIsUnlocked)
{
    const struct
    {
        const char *what;
        bool storedBefore;
    } cases[] = {
        {"a key stored before", true},
        {"a key stored while locked", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        APIKeyVault::resetSharedForTesting();
        if (c.storedBefore) {
            ASSERT_TRUE(LocalStore::writeSecret("sk-before", kItem));
            // Starts the store again, so opening the file needs the device secret from the
            // keyring, which is locked next.
            restart();
        }
        keychain->setLocked(true);

        APIKeyVault &vault = loadedVault();
        EXPECT_EQ(vault.hasKey(), c.storedBefore) << "a key that is there reads as there, not as absent";
        // This speaks of the vault's key, not of the keyring: with no key there is nothing locked
        // up, although the keyring watch reports locked in both rows.
        EXPECT_EQ(vault.isLocked(), c.storedBefore);
        if (!c.storedBefore) {
            vault.store("sk-while-locked");
            EXPECT_TRUE(vault.isLocked());
            // Sealing needs the device secret, which cannot be had yet, so the new key must not
            // reach the disk in another form.
            EXPECT_FALSE(QFile::exists(itemPath(kItem)));
        }
        EXPECT_TRUE(KeyringWatch::shared().isLocked());
        // A locked service must not cause a fallback to a secret file; that file belongs to runs
        // without a service.
        EXPECT_FALSE(QFile::exists(itemPath("device-secret")));

        keychain->setLocked(false); // tells the watch, as the Secret Service's signals do
        // No further call to the vault is made: the unlock alone has to open the older key or
        // write the waiting one.
        ASSERT_TRUE(waitUntil([&] { return !vault.isLocked(); }));
        const QString key = c.storedBefore ? "sk-before" : "sk-while-locked";
        EXPECT_TRUE(vault.hasKey());
        EXPECT_EQ(APIKeyVault::load(kService, kAccount), key);
        EXPECT_FALSE(allLogText().contains(key));

        // Reads back through a new vault and a restarted store, which shows that the key was
        // written and not merely remembered.
        APIKeyVault::resetSharedForTesting();
        restart();
        EXPECT_TRUE(loadedVault().hasKey());
        EXPECT_EQ(APIKeyVault::load(kService, kAccount), key) << "the next start reads it again";
    }
}

TEST_F(APIKeyVaultTest, ForgettingWhileLockedDropsTheKeyWaitingToBeWritten)
{
    startOver();
    APIKeyVault::resetSharedForTesting();
    keychain->setLocked(true);
    APIKeyVault &vault = loadedVault();
    vault.store("sk-never");
    vault.forget();
    // False while the keyring is still locked, because forgetting left the vault with nothing to
    // wait for.
    EXPECT_FALSE(vault.isLocked());
    keychain->setLocked(false);
    // Proving that nothing is written means giving a late write every chance: first the watch
    // hears of the unlock, then the pool finishes its jobs, then queued events run on this thread.
    // Draining the pool first could miss a job started by the unlock.
    ASSERT_TRUE(waitUntil([] { return !KeyringWatch::shared().isLocked(); }));
    BackgroundJobs::pool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(vault.hasKey());
    EXPECT_FALSE(QFile::exists(itemPath(kItem)));
}

// The whole way through the real protocol: a Secret Service on a bus of the test's own that
// starts locked, like a keyring after an automatic login.
class APIKeyVaultOverSecretService : public APIKeyVaultTest
{
public:
    // The base constructor has already made a device secret in the fake keychain; starting over
    // discards that state. The service is a member, so it is up before this body runs.
    APIKeyVaultOverSecretService()
    {
        EXPECT_TRUE(service.isServing());
        startOver();
        APIKeyVault::resetSharedForTesting();
    }

    // A new start of the program against the same service.
    void useSecretService()
    {
        KeyringWatch::resetSharedForTesting();
        // Replaces the fake keychain, so a test that needs that one sets it up before this call.
        Platform::shared().install<SecretStore>(std::make_unique<SecretServiceStore>(service.clientBus()));
        restart();
    }

    // Lives as long as the test, so its items survive the simulated restarts.
    FakeSecretService service;
};

TEST_F(APIKeyVaultOverSecretService, AKeySavedWhileLockedIsSealedOnceUnlockedAndNeverBesideTheItems)
{
    service.setCollectionLocked(true);
    useSecretService();
    APIKeyVault &vault = loadedVault();

    vault.store("sk-live-1234");
    EXPECT_TRUE(vault.isLocked());
    EXPECT_FALSE(QFile::exists(itemPath("device-secret")));
    EXPECT_FALSE(QFile::exists(itemPath(kItem)));
    // No device secret may be created in a locked collection either.
    EXPECT_EQ(service.itemCount(), 0);

    service.setCollectionLocked(false);
    ASSERT_TRUE(waitUntil([&] { return vault.hasKey() && !vault.isLocked(); }));
    EXPECT_EQ(APIKeyVault::load(vault.service(), vault.account()), "sk-live-1234");
    EXPECT_TRUE(service.item("com.quillbeam.app.localstore", "device-secret"));
    EXPECT_FALSE(QFile::exists(itemPath("device-secret")));
    // "plain" is the Secret Service algorithm that sends secrets over the bus unencrypted; the
    // client must have negotiated another.
    EXPECT_FALSE(service.sessionAlgorithms().contains("plain"));

    APIKeyVault::resetSharedForTesting();
    useSecretService();
    EXPECT_TRUE(loadedVault().hasKey());
    EXPECT_EQ(APIKeyVault::load(kService, kAccount), "sk-live-1234") << "a restart reads it again";
}

TEST_F(APIKeyVaultOverSecretService, ADeviceSecretFileFromBeforeMovesIntoTheServiceAndDisappears)
{
    // Without a service the device secret goes into a file beside the items, which is the starting
    // point of this test.
    keychain->setUnavailable(true); // an earlier run without any Secret Service
    ASSERT_TRUE(LocalStore::writeSecret("sk-from-before", kItem));
    ASSERT_TRUE(QFile::exists(itemPath("device-secret")));
    service.setCollectionLocked(true);
    useSecretService();

    APIKeyVault &vault = loadedVault();
    EXPECT_TRUE(vault.hasKey());
    EXPECT_FALSE(vault.isLocked()) << "the file still opens the key while the service is locked";
    EXPECT_EQ(APIKeyVault::load(kService, kAccount), "sk-from-before");
    // The file has to stay until the service can take the secret, since it is what opens the key
    // meanwhile.
    EXPECT_TRUE(QFile::exists(itemPath("device-secret")));

    service.setCollectionLocked(false);
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(itemPath("device-secret")); }));
    // Once the file is gone the item must already be there. The key still opening afterwards shows
    // that the same secret was moved, not a new one made.
    EXPECT_TRUE(service.item("com.quillbeam.app.localstore", "device-secret"));
    EXPECT_EQ(APIKeyVault::load(kService, kAccount), "sk-from-before");

    APIKeyVault::resetSharedForTesting();
    useSecretService();
    EXPECT_TRUE(loadedVault().hasKey());
    EXPECT_EQ(APIKeyVault::load(kService, kAccount), "sk-from-before");
}

TEST_F(APIKeyVaultOverSecretService, AKeySavedWithTheKeyringLockedAtStartWaitsAsksForTheUnlockAndIsKeptOnceItOpens)
{
    // An earlier run kept a key; this run starts with the keyring locked.
    useSecretService();
    ASSERT_EQ(loadedVault().store("sk-older"), APIKeyVault::Kept::Stored);
    APIKeyVault::resetSharedForTesting();
    service.setCollectionLocked(true);
    useSecretService();
    APIKeyVault &vault = loadedVault();
    EXPECT_TRUE(vault.hasKey());
    EXPECT_TRUE(vault.isLocked());
    QList<APIKeyVault::Kept> ended;
    int declined = 0;
    QObject::connect(&vault, &APIKeyVault::waitEnded, [&](APIKeyVault::Kept kept) { ended << kept; });
    QObject::connect(&vault, &APIKeyVault::unlockDeclined, [&] { ++declined; });

    // The new key waits, and the keyring is asked to unlock: the user dismisses its prompt.
    EXPECT_EQ(vault.store("sk-newer"), APIKeyVault::Kept::WaitsForKeyring);
    // Two keys are in play: the older one is sealed and locked, the newer one waits to be written.
    EXPECT_TRUE(vault.isWaiting());
    ASSERT_TRUE(waitUntil([&] { return service.promptsShown() == 1; })) << "no unlock was asked for";
    ASSERT_TRUE(service.answerPrompt(false));
    ASSERT_TRUE(waitUntil([&] { return declined == 1; }));
    EXPECT_TRUE(vault.isWaiting()) << "the typed key is not dropped";
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_EQ(LocalStore::readSecret(kItem), std::nullopt) << "the older key stays sealed, still locked";

    // Saved again: asked again, and the password is typed this time.
    EXPECT_EQ(vault.store("sk-newer"), APIKeyVault::Kept::WaitsForKeyring);
    // The count runs on from the first prompt, so two means that saving again raised a new one.
    ASSERT_TRUE(waitUntil([&] { return service.promptsShown() == 2; }));
    ASSERT_TRUE(service.answerPrompt(true));
    ASSERT_TRUE(waitUntil([&] { return !ended.isEmpty(); }));
    // One result for the two saves, so a listener hears the end of the wait once.
    EXPECT_EQ(ended, QList<APIKeyVault::Kept> {APIKeyVault::Kept::Stored});
    EXPECT_FALSE(vault.isWaiting());
    EXPECT_FALSE(vault.isLocked());
    EXPECT_TRUE(vault.hasKey());
    EXPECT_EQ(APIKeyVault::load(kService, kAccount), "sk-newer");
    EXPECT_FALSE(QFile::exists(itemPath("device-secret")));
    EXPECT_FALSE(allLogText().contains("sk-newer"));
}
