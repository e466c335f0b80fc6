/*
 * Drives the shared password vault through loading, storing and forgetting, with a fake account
 * check deciding which password is right. Loading and checking both finish later, so the tests
 * wait before they look at a result. An accepted password ends up in the sealed item kItem, while
 * a keychain entry under kService is the older place, emptied on load or by an accepted store. The
 * vault is one shared object, so tests with several cases reset it and the store before each case.
 */
#include "StoreFixture.h"

#include "core/BackgroundJobs.h"
#include "services/PasswordVault.h"
#include "support/FakeAccountPassword.h"
#include "support/Wait.h"

namespace {

const QString kItem = QStringLiteral("login-password");
const QString kService = QStringLiteral("com.quillbeam.app.loginpassword");
using Result = PasswordVault::ValidationResult;

} // namespace

class PasswordVaultTest : public StoreTest
{
public:
    // Platform takes ownership of the fake, so the plain pointer is fetched before the move. The
    // sealing key is made here too; a constructor can't use ASSERT, which returns, so EXPECT
    // reports a failure.
    PasswordVaultTest()
    {
        auto fake = std::make_unique<FakeAccountPassword>();
        account = fake.get();
        account->set(LocalStore::userName(), "correct horse");
        Platform::shared().install<AccountPassword>(std::move(fake));
        EXPECT_TRUE(LocalStore::key(kItem));
    }
    // Background jobs are waited for first, so none is still running when the shared vault is
    // reset.
    ~PasswordVaultTest() override
    {
        BackgroundJobs::pool().waitForDone();
        PasswordVault::resetSharedForTesting();
    }

    // The first call to shared() after a reset creates the vault and starts its load; the state
    // means nothing until isLoaded() turns true.
    PasswordVault &loadedVault()
    {
        PasswordVault &vault = PasswordVault::shared();
        EXPECT_TRUE(waitUntil([&] { return vault.isLoaded(); }));
        return vault;
    }

    // The callback writes to a local variable, so the answer is waited for before returning. An
    // answer that doesn't come in time reads as failed("no answer"), which matches none of the
    // expected results.
    Result store(PasswordVault &vault, const QString &password)
    {
        std::optional<Result> result;
        vault.store(password, [&](const Result &r) { result = r; });
        EXPECT_FALSE(result) << "the check continues on the main thread later";
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(Result::failed("no answer"));
    }

    FakeAccountPassword *account = nullptr;
};

TEST_F(PasswordVaultTest, UsesTheLoginPasswordServiceAndTheUsersName)
{
    PasswordVault &vault = loadedVault();
    EXPECT_EQ(vault.service(), kService);
    EXPECT_EQ(vault.account(), LocalStore::userName());
    EXPECT_FALSE(vault.hasPassword());
}

TEST_F(PasswordVaultTest, StoringChecksTheAccountFirst)
{
    const struct
    {
        const char *what;
        QString password;
        std::optional<QString> failure;
        Result result;
        int checks;
    } cases[] = {
        {"the right password", "correct horse", {}, Result::accepted(), 1},
        {"a wrong one", "battery staple", {}, Result::rejected(), 1},
        {"an empty one, without asking", "", {}, Result::rejected(), 0},
        {"the account cannot be asked", "correct horse", "Module is unknown", Result::failed("Module is unknown"), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        PasswordVault::resetSharedForTesting();
        PasswordVault &vault = loadedVault();
        // Both older copies are planted after the load, so the vault hasn't seen them and
        // hasPassword() starts out false. Planted earlier, the load would pick them up.
        ASSERT_TRUE(LocalStore::writeSecret("older", kItem));
        keychain->put(kService, vault.account(), "oldest");
        account->setFailure(c.failure);
        // The fake's count runs on across the cases, so only the difference counts: 1 when the
        // account is asked, 0 for the empty password.
        const int checksBefore = account->checks();

        EXPECT_EQ(store(vault, c.password), c.result);

        EXPECT_EQ(account->checks() - checksBefore, c.checks);
        const bool accepted = c.result == Result::accepted();
        EXPECT_EQ(vault.hasPassword(), accepted);
        // An accepted password replaces the sealed item and removes the keychain entry; any other
        // result leaves both as they were.
        EXPECT_EQ(LocalStore::readSecret(kItem), accepted ? c.password.toUtf8() : QByteArray("older"));
        EXPECT_EQ(keychain->contains(kService, vault.account()), !accepted);
        EXPECT_FALSE(allLogText().contains("correct horse"));
        EXPECT_FALSE(allLogText().contains("battery"));
    }
}

TEST_F(PasswordVaultTest, AnAcceptedPasswordThatCannotBeWrittenFailsAndKeepsTheOlderOne)
{
    PasswordVault &vault = loadedVault();
    ASSERT_EQ(store(vault, "correct horse"), Result::accepted());
    keychain->put(kService, vault.account(), "oldest");
    // A folder at the item's path makes the write fail whatever the user's file permissions are.
    ASSERT_TRUE(QFile::remove(itemPath(kItem)));
    ASSERT_TRUE(QDir().mkpath(itemPath(kItem))); // a folder where the file goes
    // The account's password changes too, so the check accepts the new one and the failure can
    // only come from saving it.
    account->set(LocalStore::userName(), "changed");

    EXPECT_EQ(store(vault, "changed"), Result::failed("The password could not be saved on this computer."));
    EXPECT_TRUE(vault.hasPassword()) << "left alone";
    EXPECT_TRUE(keychain->contains(kService, vault.account()));
}

TEST_F(PasswordVaultTest, CreationFindsTheSealedItemOrMovesTheKeychainOne)
{
    const struct
    {
        const char *what;
        std::function<void(StoreTest &)> setUp;
        bool hasPassword;
    } cases[] = {
        {"a sealed item", [](StoreTest &) { ASSERT_TRUE(LocalStore::writeSecret("pw", kItem)); }, true},
        {"a Keychain item",
            [](StoreTest &t) { t.keychain->put(kService, LocalStore::userName(), "from an older version"); }, true},
        {"nothing", [](StoreTest &) {}, false},
        {"a damaged item", [](StoreTest &t) { t.writeFileBytes(kItem, QByteArray(40, 'z')); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        PasswordVault::resetSharedForTesting();
        ASSERT_TRUE(LocalStore::key(kItem));
        // The setup runs before shared() creates the vault, because creation starts the load. The
        // folder has to exist for the case that puts damaged bytes straight into the item's file.
        ASSERT_TRUE(QDir().mkpath(Paths::applicationSupport()));
        c.setUp(*this);
        PasswordVault &vault = PasswordVault::shared();
        bool hadPasswordWhenLoaded = false;
        // Records what a listener sees at the moment of the signal. It is connected before the
        // first wait, so the end of the load is not missed.
        QObject::connect(&vault, &PasswordVault::isLoadedChanged, [&] { hadPasswordWhenLoaded = vault.hasPassword(); });
        ASSERT_TRUE(waitUntil([&] { return vault.isLoaded(); }));
        EXPECT_EQ(vault.hasPassword(), c.hasPassword);
        EXPECT_EQ(hadPasswordWhenLoaded, c.hasPassword) << "hasPassword is set first";
        EXPECT_FALSE(keychain->contains(kService, LocalStore::userName()));
        EXPECT_FALSE(allLogText().contains("from an older version"));
    }
}

TEST_F(PasswordVaultTest, AStoreOrForgetBeforeTheFirstLoadEndsWins)
{
    const struct
    {
        const char *what;
        bool forget;
    } cases[] = {{"stored", false}, {"forgotten", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        PasswordVault::resetSharedForTesting();
        ASSERT_TRUE(LocalStore::key(kItem));
        keychain->put(kService, LocalStore::userName(), "older");
        // Holds up the load's keychain read. Once the read is known to have begun, the store or
        // forget runs, and only then does release() let the "older" password through. That late
        // answer must neither replace the stored password nor bring back a forgotten one.
        KeychainHold hold(*keychain, kService);
        PasswordVault &vault = PasswordVault::shared();
        ASSERT_TRUE(hold.waitUntilAsked());
        std::optional<Result> result;
        if (c.forget)
            vault.forget();
        else
            vault.store("correct horse", [&](const Result &r) { result = r; });
        if (!c.forget) {
            ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        }
        hold.release();
        ASSERT_TRUE(waitUntil([&] { return vault.isLoaded(); }));
        EXPECT_EQ(vault.hasPassword(), !c.forget);
        EXPECT_EQ(LocalStore::readSecret(kItem).has_value(), !c.forget);
    }
}
