/*
 * Checks how secrets are sealed into owner-only files, and how the device secret that opens them
 * and the items once kept in the keyring move between keyring and disk. Each item is sealed under
 * its own key, which depends on the machine-id and the device secret, so losing either closes the
 * files. The tests drive LocalStore while the fixture's keychain is made locked, unavailable or
 * forgetful, then look at the files, the keychain, the defaults and the log. State held in memory
 * would hide mistakes, so restart() is called wherever a secret has to be found again from what
 * was stored.
 */
#include "StoreFixture.h"

#include "core/Defaults.h"

#include <QDir>
#include <functional>

namespace {

const QString kItem = QString::fromLatin1(LocalStore::kOpencodeKeyItem);
const QString kService = QString::fromLatin1(LocalStore::kOpencodeService);
const QString kAccount = QString::fromLatin1(LocalStore::kOpencodeAccount);
const QByteArray kKey = "sk-live-4b9d2f7a1c3e5g6h8j0k";
// The defaults flag saying that this item's migration is settled; while it is set,
// migrateFromKeychain() does not look in the keychain for the item.
const QString kMarker = QStringLiteral("localstore.migrated.opencode-key");
// Compared as a whole log line, so a change of wording in LocalStore has to be made here too.
const QString kDecryptFailure = QStringLiteral("Quillbeam: opencode-key could not be decrypted on this computer");

} // namespace

using LocalStoreTest = StoreTest;

// Sealed files

TEST_F(LocalStoreTest, ASealedFileIsTheKeyPlus28BytesOwnerOnlyAndNeverTheKeyItself)
{
    ASSERT_TRUE(LocalStore::writeSecret(kKey, kItem));

    const QByteArray sealed = fileBytes(kItem);
    // The 28 extra bytes are a 12-byte nonce in front and a 16-byte tag at the end. The 28-byte
    // test key therefore makes a 56-byte file.
    EXPECT_EQ(sealed.size(), kKey.size() + 28);
    EXPECT_FALSE(sealed.contains(kKey));
    EXPECT_EQ(modeOf(itemPath(kItem)), 0600u);
    EXPECT_EQ(modeOf(Paths::applicationSupport()), 0700u);
    EXPECT_EQ(LocalStore::readSecret(kItem), kKey);

    ASSERT_TRUE(LocalStore::writeSecret(kKey, kItem));
    EXPECT_NE(fileBytes(kItem), sealed) << "every write takes a new nonce";
    EXPECT_EQ(LocalStore::readSecret(kItem), kKey);
    EXPECT_FALSE(allLogText().contains(kKey));
}

TEST_F(LocalStoreTest, AnEmptySecretSealsTo28BytesAndReadsBackEmpty)
{
    ASSERT_TRUE(LocalStore::writeSecret(QByteArray(), kItem));
    // With no ciphertext, only the nonce and the tag remain: 12 + 16 = 28.
    EXPECT_EQ(fileBytes(kItem).size(), 28);
    const std::optional<QByteArray> read = LocalStore::readSecret(kItem);
    // The optional must hold a value: an empty secret that was stored is not the same as a missing
    // item, which reads as nothing.
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->isEmpty());
}

TEST_F(LocalStoreTest, AMissingItemReadsAsNothingWithoutALogLine)
{
    EXPECT_FALSE(LocalStore::readSecret(kItem));
    // A missing file is the normal state before anything is saved, so it must not be logged as a
    // decryption failure.
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(LocalStoreTest, AnyChangedByteOrAShortFileFailsToOpenWithALogLine)
{
    // For the 56-byte file the last tag byte is at index 55. The tag case captures this by
    // reference, so it has to stay alive while the table is used.
    const qsizetype sealedSize = kKey.size() + 28;
    const struct
    {
        const char *what;
        // Takes the sealed bytes by value and returns the damaged copy. The first three cases flip
        // a single bit and use the comma operator to hand back the changed array; index 12 is the
        // first byte after the nonce. The 27-byte case is one short of the smallest possible
        // sealed file.
        std::function<QByteArray(QByteArray)> damage;
    } cases[] = {
        {"nonce byte", [](QByteArray b) { return b[0] = char(b[0] ^ 0x01), b; }},
        {"ciphertext byte", [](QByteArray b) { return b[12] = char(b[12] ^ 0x80), b; }},
        {"tag byte", [&](QByteArray b) { return b[sealedSize - 1] = char(b[sealedSize - 1] ^ 0x10), b; }},
        {"27 bytes", [](QByteArray b) { return b.left(27); }},
        {"empty file", [](QByteArray) { return QByteArray(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a freshly sealed file, so damage from the case before does not
        // carry over.
        ASSERT_TRUE(LocalStore::writeSecret(kKey, kItem));
        writeFileBytes(kItem, c.damage(fileBytes(kItem)));
        const qsizetype linesBefore = log().size();
        EXPECT_FALSE(LocalStore::readSecret(kItem));
        // Comparing the whole tail of the log proves that one failed read adds exactly one line
        // and nothing else.
        EXPECT_EQ(log().mid(linesBefore), QStringList {kDecryptFailure});
        EXPECT_TRUE(QFile::exists(itemPath(kItem))) << "the file stays until it is replaced";
    }
}

TEST_F(LocalStoreTest, AFileFromAnotherMachineOrAnotherDeviceSecretDoesNotOpen)
{
    const struct
    {
        const char *what;
        // Changes one of the two inputs to the key after sealing. The second case removes the
        // device secret from the keychain and restarts, so that the copy in memory cannot open the
        // file.
        std::function<void(StoreTest &)> move;
    } cases[] = {
        {"another machine-id", [](StoreTest &t) { t.setMachineId("0000000000000000000000000000000f\n"); }},
        {"another device secret, same public identity",
            [](StoreTest &t) {
                t.keychain->remove("com.quillbeam.app.localstore", std::nullopt);
                t.restart();
            }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the starting identity back, since the first case leaves another machine-id behind,
        // and resets LocalStore so that the next seal uses it.
        setMachineId("4f1c0a9e6b2d4e8f9a0b1c2d3e4f5a6b\n");
        LocalStore::resetForTesting();
        ASSERT_TRUE(LocalStore::writeSecret(kKey, kItem));
        c.move(*this);
        EXPECT_FALSE(LocalStore::readSecret(kItem));
        EXPECT_TRUE(log().contains(kDecryptFailure));
    }
}

TEST_F(LocalStoreTest, EachItemHasItsOwnKey)
{
    const std::optional<Crypto::SymmetricKey> first = LocalStore::key("opencode-key");
    const std::optional<Crypto::SymmetricKey> second = LocalStore::key("login-password");
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(*first == *second);
    // Asking again must give the same key, or an item sealed earlier could not be opened later.
    EXPECT_TRUE(*LocalStore::key("opencode-key") == *first);
}

TEST_F(LocalStoreTest, WritingReplacesALinkInsteadOfWritingThroughIt)
{
    // The folder has to exist before a link can be placed at the item's path. The link's target is
    // an empty file, so anything written through the link would show up as a size above 0.
    ASSERT_TRUE(Paths::ensurePrivateDir(Paths::applicationSupport()));
    const QString outside = home.file("outside");
    QFile(outside).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(outside, itemPath(kItem)));

    // This read has a side effect the later checks depend on: it renames the link out of the way.
    EXPECT_FALSE(LocalStore::readSecret(kItem)) << "a link is not followed when reading";
    ASSERT_TRUE(LocalStore::writeSecret(kKey, kItem));
    EXPECT_EQ(QFileInfo(outside).size(), 0);
    EXPECT_FALSE(QFileInfo(itemPath(kItem)).isSymLink());
    EXPECT_EQ(LocalStore::readSecret(kItem), kKey);
    // The link itself was set aside by the read; nothing else is left beside the item.
    QStringList entries = QDir(Paths::applicationSupport()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // The two entries are the new sealed file and the renamed link. The device secret is in the
    // keychain here, so it adds no file.
    ASSERT_EQ(entries.size(), 2) << entries.join(' ').toStdString();
    // The list is sorted by name, and a name comes before a longer one that begins with it, so the
    // item is first and the renamed link second.
    EXPECT_EQ(entries.takeFirst(), "opencode-key");
    EXPECT_TRUE(entries.first().startsWith("opencode-key.unreadable-")) << "no temporary file is left behind";
    EXPECT_EQ(QFileInfo(Paths::applicationSupport() + "/" + entries.first()).symLinkTarget(), outside);
}

TEST_F(LocalStoreTest, AFolderThatIsALinkIsRefusedAndTheFailureNamesOnlyTheItem)
{
    const QString elsewhere = home.file("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // Only the parent is created, which leaves the folder's own path free for the link.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(Paths::applicationSupport()).path()));
    ASSERT_TRUE(QFile::link(elsewhere, Paths::applicationSupport()));

    EXPECT_FALSE(LocalStore::writeSecret(kKey, kItem));
    // The unsealed write has to refuse the linked folder as well as the sealed one.
    EXPECT_FALSE(LocalStore::write(kKey, kItem));
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    // Only the text up to the bracket is matched, because the reason that follows it depends on
    // the system.
    EXPECT_TRUE(allLogText().contains("could not write opencode-key ("));
    EXPECT_FALSE(allLogText().contains(kKey));
}

TEST_F(LocalStoreTest, RemoveDeletesTheFileAndIgnoresAMissingOne)
{
    ASSERT_TRUE(LocalStore::writeSecret(kKey, kItem));
    LocalStore::remove(kItem);
    EXPECT_FALSE(QFile::exists(itemPath(kItem)));
    // The file is already gone here, so this second call shows that removing a missing item is
    // silent.
    LocalStore::remove(kItem);
    EXPECT_TRUE(log().isEmpty());
}

// The device secret

TEST_F(LocalStoreTest, TheDeviceSecretLivesInTheSecretStoreWhenOneRunsElseInAPrivateFile)
{
    const QString service = "com.quillbeam.app.localstore";
    // Plants a device secret as an earlier run would have left it. The permissions are set after
    // the write, so each case decides who may read the finished file.
    const auto writeSecretFile = [](StoreTest &t, QFileDevice::Permissions permissions) {
        QFile file(t.itemPath("device-secret"));
        ASSERT_TRUE(Paths::ensurePrivateDir(Paths::applicationSupport()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(32, 'x'));
        file.setPermissions(permissions);
    };
    // Each row pairs a starting state with whether sealing works and where the device secret is
    // found afterwards. Rows that expect it in neither place matter most: a new secret made there
    // could not open items sealed under the old one.
    const struct
    {
        const char *what;
        std::function<void(StoreTest &)> setUp;
        bool opens;
        bool inSecretStore;
        bool inFile;
    } cases[] = {
        {"secret store running", [](StoreTest &) {}, true, true, false},
        {"no secret store", [](StoreTest &t) { t.keychain->setUnavailable(true); }, true, false, true},
        {"a locked secret store: sealing waits, nothing goes to a file",
            [](StoreTest &t) { t.keychain->setLocked(true); }, false, false, false},
        {"a file from an earlier run opens the items and moves into the secret store",
            [&](StoreTest &t) { writeSecretFile(t, QFileDevice::ReadOwner | QFileDevice::WriteOwner); }, true, true,
            false},
        {"a locked store holding it: closed for now, nothing new made",
            [&](StoreTest &t) {
                // The secret is present but cannot be read while the store is locked, so sealing
                // must fail without replacing it.
                t.keychain->put(service, "device-secret", QByteArray(32, 's'));
                t.keychain->setLocked(true);
            },
            false, true, false},
        {"kept in a secret store that is not running: closed, nothing new made",
            [&](StoreTest &t) {
                // The flag records that the secret went into the Secret Service. With the service
                // not running, the flag alone has to stop a new secret from being written to a
                // file.
                Defaults::standard().setValue("localstore.deviceSecretInSecretService", true);
                t.keychain->setUnavailable(true);
            },
            false, false, false},
        {"a file others may read is not trusted",
            [&](StoreTest &t) {
                writeSecretFile(t, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
            },
            false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Rows leave files, flags and keychain contents behind, so each one begins from a fresh
        // state.
        startOver();
        c.setUp(*this);

        // This write makes LocalStore look for the device secret, or make one, so the checks below
        // examine what it left behind.
        EXPECT_EQ(LocalStore::writeSecret(kKey, kItem), c.opens);
        // The keychain is made usable again only after the attempt, so that its contents can be
        // checked and the restart below can read from it.
        keychain->setLocked(false);
        keychain->setUnavailable(false);
        const QString secretFile = itemPath("device-secret");
        EXPECT_EQ(keychain->contains(service, "device-secret"), c.inSecretStore);
        EXPECT_EQ(QFile::exists(secretFile), c.inFile);
        if (c.inFile) {
            // The mask 077 keeps the group and other bits. A file in use must give 0; the refused
            // one still gives 04, the read bit for others, so it was left as it was.
            EXPECT_EQ(modeOf(secretFile) & 077, c.opens ? 0u : 04u);
        }
        if (c.opens) {
            restart();
            EXPECT_EQ(LocalStore::readSecret(kItem), kKey) << "the next start finds the same secret";
        }
    }
}

// The Secret Service may forget the device secret (a new keyring, a restored backup).
TEST_F(LocalStoreTest, ALostDeviceSecretKeepsSealedItemsClosedButIsMadeAgainWhenNoneRemain)
{
    const QString service = "com.quillbeam.app.localstore";
    const QString marker = "localstore.deviceSecretInSecretService";
    const QString refusal = "the sealed items cannot be opened: their device secret was kept in the Secret Service, "
                            "which no longer has it";
    // What decides the outcome is whether a sealed item is still on disk: if one is, a new device
    // secret would make it unreadable for good; if none is, a new one costs nothing.
    const struct
    {
        const char *what;
        bool itemLeft;
        bool storeLocksBeforeTheNewSecret;
        bool opens;
        bool inSecretStore;
    } cases[] = {
        {"a sealed item is left: closed, nothing new made", true, false, false, false},
        {"no sealed item left: a new secret in the Secret Service", false, false, true, true},
        {"no sealed item left and the Secret Service locked: it waits, nothing in a file", false, true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        ASSERT_TRUE(LocalStore::writeSecret(kKey, kItem));
        // Sealing with the keychain available must have set the flag; without it, the later loss
        // would look like a first start.
        ASSERT_TRUE(Defaults::standard().boolValue(marker));
        if (!c.itemLeft)
            LocalStore::remove(kItem);
        const QByteArray sealedBefore = fileBytes(kItem);
        ASSERT_TRUE(keychain->remove(service, std::nullopt) == SecretStore::Status::Ok);
        // The hook locks the store during the lookup, so the old secret is found to be gone but
        // the new one cannot be put in its place.
        if (c.storeLocksBeforeTheNewSecret)
            keychain->setFindHook([this](const QString &) { keychain->setLocked(true); });
        // Drops the device secret held in memory, so the next call has to ask the keychain and
        // notice the loss.
        restart();
        const qsizetype linesBefore = log().size();

        EXPECT_EQ(LocalStore::writeSecret("sk-new", kItem), c.opens);
        EXPECT_EQ(LocalStore::key(kItem).has_value(), c.opens);
        // One device secret serves every item, so an unrelated item is open or closed together
        // with the first.
        EXPECT_EQ(LocalStore::key("login-password").has_value(), c.opens);
        // The hook is cleared before unlocking, since the next lookup would otherwise lock the
        // store again.
        keychain->setFindHook({});
        keychain->setLocked(false);

        EXPECT_EQ(keychain->contains(service, "device-secret"), c.inSecretStore);
        EXPECT_FALSE(QFile::exists(itemPath("device-secret")));
        EXPECT_TRUE(Defaults::standard().boolValue(marker));
        const QStringList lines = log().mid(linesBefore);
        if (c.itemLeft) {
            EXPECT_EQ(fileBytes(kItem), sealedBefore) << "the sealed item is kept for the lost secret";
            // The write and the two key requests above all meet the same refusal, yet it may be
            // logged once.
            EXPECT_EQ(lines.filter(refusal).size(), 1) << "told once, not at every use:\n"
                                                       << lines.join('\n').toStdString();
            // Removing the last sealed item takes away the reason to refuse, so the next write may
            // make a new device secret.
            LocalStore::remove(kItem);
            EXPECT_TRUE(LocalStore::writeSecret("sk-new", kItem)) << "once the user clears it, a new one is stored";
        } else {
            EXPECT_TRUE(lines.filter(refusal).isEmpty());
            EXPECT_TRUE(LocalStore::writeSecret("sk-new", kItem)) << "at once, or once unlocked";
        }
        restart();
        EXPECT_EQ(LocalStore::readSecret(kItem), "sk-new") << "the next start finds the new secret";
    }
}

// A keyring that runs but is locked (common with automatic login) used to get the device
// secret written to a file beside the items, where it then stayed for good.
TEST_F(LocalStoreTest, ALockedSecretServiceMakesSealingWaitUntilItIsUnlocked)
{
    const QString service = "com.quillbeam.app.localstore";
    const QString waiting = "Quillbeam: the sealed items wait for the keyring: the Secret Service is locked; unlocking "
                            "it opens them";
    // Locked before the first use, so no device secret exists yet and LocalStore has to choose
    // between waiting and making one elsewhere.
    keychain->setLocked(true);

    EXPECT_FALSE(LocalStore::writeSecret(kKey, kItem));
    EXPECT_FALSE(LocalStore::readSecret(kItem));
    EXPECT_EQ(LocalStore::access(), LocalStore::Access::Locked);
    // Asks the still locked store again. With the write, the read and the access check above, that
    // makes four calls that may share a single log line.
    EXPECT_EQ(LocalStore::recheck(), LocalStore::Access::Locked);
    EXPECT_FALSE(QFile::exists(itemPath("device-secret")));
    EXPECT_FALSE(QFile::exists(itemPath(kItem)));
    EXPECT_EQ(log().filter(waiting).size(), 1) << "told once while it stays locked";

    keychain->setLocked(false);
    // This recheck does more than report: with the store unlocked and no secret in it, it makes
    // one there, as the next line confirms.
    EXPECT_EQ(LocalStore::recheck(), LocalStore::Access::Open);
    EXPECT_TRUE(keychain->contains(service, "device-secret"));
    ASSERT_TRUE(LocalStore::writeSecret(kKey, kItem));
    restart();
    EXPECT_EQ(LocalStore::readSecret(kItem), kKey) << "the next start opens it";
    EXPECT_FALSE(QFile::exists(itemPath("device-secret")));
}

// A device-secret file made while no Secret Service ran keeps opening the items, and moves
// into the Secret Service the first time one takes it.
TEST_F(LocalStoreTest, ADeviceSecretFileMovesIntoTheSecretServiceOnceItTakesItAndKeepsOpeningTheItems)
{
    const QString service = "com.quillbeam.app.localstore";
    const QString marker = "localstore.deviceSecretInSecretService";
    // Rows differ in what the next start finds. Where the service cannot take the secret, the file
    // must stay and keep opening the items until a later recheck moves it.
    const struct
    {
        const char *what;
        std::function<void(StoreTest &)> atNextStart;
        bool movesAtOnce;
    } cases[] = {
        {"still no Secret Service", [](StoreTest &t) { t.keychain->setUnavailable(true); }, false},
        {"a locked Secret Service", [](StoreTest &t) { t.keychain->setLocked(true); }, false},
        {"a Secret Service that takes it", [](StoreTest &) {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        // With no Secret Service, sealing puts the 32-byte device secret in a file; its bytes are
        // kept to compare after the move.
        keychain->setUnavailable(true);
        ASSERT_TRUE(LocalStore::writeSecret(kKey, kItem));
        const QByteArray fileSecret = fileBytes("device-secret");
        ASSERT_EQ(fileSecret.size(), 32);
        // Availability is restored before the restart, and the row then sets the state that the
        // first read after it will meet.
        keychain->setUnavailable(false);
        restart();
        c.atNextStart(*this);

        EXPECT_EQ(LocalStore::readSecret(kItem), kKey) << "nothing sealed is ever locked out";
        // The read alone is enough to trigger the move when the store can take the secret;
        // otherwise the file must still be there.
        EXPECT_EQ(QFile::exists(itemPath("device-secret")), !c.movesAtOnce);
        keychain->setUnavailable(false);
        keychain->setLocked(false);
        // For the first two rows this recheck performs the move; for the last one the secret has
        // already moved and it only has to stay open.
        EXPECT_EQ(LocalStore::recheck(), LocalStore::Access::Open);

        EXPECT_FALSE(QFile::exists(itemPath("device-secret")));
        // The same bytes must arrive in the keychain. A newly made secret would also fill the
        // place but could not open the sealed items.
        EXPECT_EQ(keychain->find(service, "device-secret").secret, fileSecret);
        EXPECT_TRUE(Defaults::standard().boolValue(marker));
        EXPECT_EQ(LocalStore::readSecret(kItem), kKey);
        restart();
        EXPECT_EQ(LocalStore::readSecret(kItem), kKey) << "the next start opens it from the Secret Service";
    }
}

TEST_F(LocalStoreTest, ADeviceSecretFileStaysWhenTheSecretServiceHoldsAnotherOne)
{
    keychain->setUnavailable(true);
    ASSERT_TRUE(LocalStore::writeSecret(kKey, kItem));
    keychain->setUnavailable(false);
    // A different 32-byte secret is already in the place where the file's would go, so moving the
    // file would overwrite one of two secrets that may both be needed.
    keychain->put("com.quillbeam.app.localstore", "device-secret", QByteArray(32, 'o'));
    restart();

    EXPECT_EQ(LocalStore::readSecret(kItem), kKey) << "the items were sealed under the file's";
    EXPECT_TRUE(QFile::exists(itemPath("device-secret")));
    EXPECT_EQ(log().filter("the Secret Service holds another device secret").size(), 1);
}

// Moving items out of the Keychain

TEST_F(LocalStoreTest, MigrationMovesAnItemOnceAndRetriesOnlyWhatMayStillBeThere)
{
    // Each row gives a starting state, then what the first migration returns and leaves behind,
    // and whether a second call moves the item. The flag is set when the answer is final, as with
    // moved or not found; a locked or absent store leaves it unset so that the item is asked for
    // again.
    const struct
    {
        const char *what;
        std::function<void(StoreTest &)> setUp;
        bool moved;
        bool markerSet;
        bool stillInKeychain;
        bool keychainAsked;
        bool movedAtNextStart;
        QString logLine;
    } cases[] = {
        {"found and moved", [](StoreTest &) {}, true, true, false, true, false,
            "Quillbeam: moved com.quillbeam.app.opencode out of the keyring"},
        {"not found", [](StoreTest &t) { (void)t.keychain->remove(kService, kAccount); }, false, true, false, true,
            false,
            "Quillbeam: leaving com.quillbeam.app.opencode in the keyring (not found); it will not be asked for "
            "again"},
        {"locked: asked again at the next start", [](StoreTest &t) { t.keychain->setLocked(true); }, false, false, true,
            true, true,
            "Quillbeam: leaving com.quillbeam.app.opencode in the keyring for now (locked); it will be asked for "
            "again"},
        {"no secret store running: asked again at the next start",
            [](StoreTest &t) { t.keychain->setUnavailable(true); }, false, false, true, true, true, QString()},
        {"already migrated", [](StoreTest &) { Defaults::standard().setValue(kMarker, true); }, false, true, true,
            false, false, QString()},
        {"already in the store", [](StoreTest &) { ASSERT_TRUE(LocalStore::writeSecret("newer", kItem)); }, false,
            false, true, false, false, QString()},
        {"render mode", [](StoreTest &) { RenderMode::isActive = true; }, false, false, true, false, true, QString()},
        {"the store cannot write",
            [](StoreTest &) {
                ASSERT_TRUE(QDir(Paths::applicationSupport()).removeRecursively());
                // A plain file in the folder's place makes the write fail. The keychain copy must
                // then survive, and since the obstacle is still there at the second call, that one
                // moves nothing either.
                QFile(Paths::applicationSupport()).open(QIODevice::WriteOnly); // a file where the folder goes
            },
            false, false, true, true, false, "Quillbeam: could not write opencode-key ("},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        ASSERT_TRUE(LocalStore::key(kItem)) << "the device secret is made before the test counts lookups";
        keychain->put(kService, kAccount, kKey);
        c.setUp(*this);
        // Counted after the row's setup, so only lookups made by the migration itself are
        // measured.
        const int findsBefore = keychain->findCount();
        const qsizetype linesBefore = log().size();

        const std::optional<QByteArray> result = LocalStore::migrateFromKeychain(kService, kAccount, kItem, true);

        EXPECT_EQ(result.has_value(), c.moved);
        if (c.moved) {
            EXPECT_EQ(*result, kKey);
            EXPECT_EQ(LocalStore::readSecret(kItem), kKey);
        }
        EXPECT_EQ(Defaults::standard().boolValue(kMarker), c.markerSet);
        keychain->setLocked(false);
        keychain->setUnavailable(false);
        // The keychain copy may go only once the item is safely in the store, so the rows that did
        // not move a found item expect it to remain.
        EXPECT_EQ(keychain->contains(kService, kAccount), c.stillInKeychain);
        EXPECT_EQ(keychain->findCount() > findsBefore, c.keychainAsked);
        // An empty expected line means that no particular text is checked, not that the log must
        // stay silent.
        if (!c.logLine.isEmpty()) {
            EXPECT_TRUE(log().mid(linesBefore).join('\n').contains(c.logLine)) << allLogText().toStdString();
        }
        EXPECT_FALSE(allLogText().contains(kKey));

        // The next start: whatever was left for later is moved now; nothing else is asked again.
        RenderMode::isActive = false;
        const int findsAtRestart = keychain->findCount();
        // In the locked row, for example, the first call returned nothing and left the flag unset;
        // the store is now unlocked, so this call finds the key and moves it.
        EXPECT_EQ(LocalStore::migrateFromKeychain(kService, kAccount, kItem, true).has_value(), c.movedAtNextStart);
        if (c.markerSet) {
            EXPECT_EQ(keychain->findCount(), findsAtRestart) << "a settled item is never asked for again";
        }
    }
}

TEST_F(LocalStoreTest, TheSweepDropsOnlyKeychainCopiesOfItemsWhoseFileReads)
{
    // The login password is filed under the user's name, so the sweep finds it only if the test
    // uses the same name as LocalStore.
    const QString user = LocalStore::userName();
    keychain->put("com.quillbeam.app.opencode", "apikey", "a");
    keychain->put("com.quillbeam.app.loginpassword", user, "b");
    keychain->put("com.quillbeam.app.face", "enrollment", "c");

    // No sealed file exists yet, so the keychain holds the only copies and the sweep must leave
    // all three.
    LocalStore::sweepSupersededKeychainItems();
    EXPECT_TRUE(keychain->contains("com.quillbeam.app.opencode", "apikey"));
    EXPECT_TRUE(keychain->contains("com.quillbeam.app.loginpassword", user));
    EXPECT_TRUE(keychain->contains("com.quillbeam.app.face", "enrollment"));

    // The sealed value differs from the keychain's on purpose: a readable file is enough for the
    // old copy to be dropped, whatever it holds.
    ASSERT_TRUE(LocalStore::writeSecret("secret", "login-password"));
    LocalStore::sweepSupersededKeychainItems();
    EXPECT_TRUE(keychain->contains("com.quillbeam.app.opencode", "apikey"));
    EXPECT_FALSE(keychain->contains("com.quillbeam.app.loginpassword", user));
    EXPECT_TRUE(keychain->contains("com.quillbeam.app.face", "enrollment"));
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(LocalStoreTest, DroppingWithoutAnAccountRemovesEveryItemOfTheService)
{
    keychain->put(kService, "one", "a");
    keychain->put(kService, "two", "b");
    // Shares an account name with the first item but belongs to another service, so a removal that
    // matched by account alone would be caught.
    keychain->put("other.service", "one", "c");
    LocalStore::dropFromKeychain(kService, QStringLiteral("one"));
    EXPECT_FALSE(keychain->contains(kService, "one"));
    EXPECT_TRUE(keychain->contains(kService, "two"));
    // Without an account the whole service is cleared, which here means the one item left after
    // the removal by account.
    LocalStore::dropFromKeychain(kService, std::nullopt);
    EXPECT_FALSE(keychain->contains(kService, "two"));
    EXPECT_TRUE(keychain->contains("other.service", "one"));
}
