/*
 * Runs the account password check against real PAM, first directly through AccountPassword and
 * then through PasswordVault, which keeps a password only once PAM has accepted it. The tests move
 * PAM's answer between accepted, rejected and failed by writing or deleting the service file and
 * passdb that PamService owns. The vault answers through a callback, so its fixture waits for that
 * answer, and for the background jobs before its folders go.
 */
#include "PamFixture.h"

#include "core/BackgroundJobs.h"
#include "core/Paths.h"
#include "platform/AccountPassword.h"
#include "platform/Platform.h"
#include "services/PasswordVault.h"
#include "services/StoreFixture.h"
#include "support/PamWrapper.h"
#include "support/Wait.h"

#include <QDir>

// The wrapper is preloaded ahead of the sanitizer's runtime.
extern "C" const char *__asan_default_options()
{
    // The sanitizer's runtime normally refuses to start unless it comes first among the loaded
    // libraries. It finds this function by its exact C name, hence extern "C".
    return "verify_asan_link_order=0";
}

namespace {

using Result = AccountPassword::Result;
const QString kItem = QStringLiteral("login-password");
const QString kNoPassdb = QStringLiteral("Authentication service cannot retrieve authentication info");

} // namespace

TEST(PamAccountPassword, ChecksThePasswordThroughTheQuillbeamService)
{
    if (!kPamWrapperWorks)
        GTEST_SKIP() << kPamWrapperRefused;
    PamService pam;
    // Writing the passdb replaces it whole, so alice is its only user and bob is rejected even
    // with her password. The ä takes two bytes in UTF-8, which shows that the bytes arrive
    // unchanged.
    pam.setPassword("alice", "s3cret pässword");
    const std::unique_ptr<AccountPassword> account = AccountPassword::createSystem();
    const struct
    {
        const char *what;
        QString user;
        QByteArray password;
        Result result;
    } cases[] = {
        {"the right password", "alice", QString("s3cret pässword").toUtf8(), Result::accepted()},
        {"a wrong one", "alice", "s3cret", Result::rejected()},
        {"another user's", "bob", QString("s3cret pässword").toUtf8(), Result::rejected()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(account->verify(c.user, c.password), c.result);
    }
    // "s3cret" was rejected above; with the passdb gone the same call must report a failure
    // instead, so a broken setup is not taken for a wrong password.
    pam.removePassdb();
    EXPECT_EQ(account->verify("alice", "s3cret"), Result::failed(kNoPassdb)) << "PAM's own words";
}

TEST(PamAccountPassword, WithoutTheServiceFileItSaysWhichStepIsMissing)
{
    if (!kPamWrapperWorks)
        GTEST_SKIP() << kPamWrapperRefused;
    PamService pam;
    pam.setPassword("alice", "s3cret");
    // The passdb stays and holds the matching password, so only the missing service can cause the
    // failure.
    pam.removeService();
    const Result result = AccountPassword::createSystem()->verify("alice", "s3cret");
    EXPECT_EQ(result.kind, Result::Kind::failed);
    EXPECT_TRUE(result.message.contains("PAM has no \"quillbeam\" service")) << result.message.toStdString();
    EXPECT_TRUE(result.message.endsWith("sudo " + Paths::resource("pam/install-pam-service")))
        << result.message.toStdString();
}

class PasswordVaultOverPam : public StoreTest
{
public:
    PasswordVaultOverPam()
    {
        // The vault is given no user name, so the passdb has to name the account that it checks by
        // itself.
        pam.setPassword(LocalStore::userName(), "correct horse");
        EXPECT_TRUE(LocalStore::key(kItem));
    }
    void SetUp() override
    {
        if (!kPamWrapperWorks)
            GTEST_SKIP() << kPamWrapperRefused;
    }
    ~PasswordVaultOverPam() override
    {
        // Runs before pam and the base class are destroyed: jobs finish while their files still
        // exist, and only then is the shared vault dropped.
        BackgroundJobs::pool().waitForDone();
        PasswordVault::resetSharedForTesting();
    }

    Result store(const QString &password)
    {
        PasswordVault &vault = PasswordVault::shared();
        EXPECT_TRUE(waitUntil([&] { return vault.isLoaded(); }));
        std::optional<Result> result;
        vault.store(password, [&](const Result &r) { result = r; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 15000));
        // After a timeout this stands in for the answer, so the caller's comparison fails with a
        // readable message.
        return result.value_or(Result::failed("no answer"));
    }

    PamService pam;
};

TEST_F(PasswordVaultOverPam, TheRightPasswordIsSealedAndAWrongOneRejected)
{
    EXPECT_EQ(store("battery staple"), Result::rejected());
    EXPECT_FALSE(PasswordVault::shared().hasPassword());
    EXPECT_FALSE(QFile::exists(itemPath(kItem)));

    EXPECT_EQ(store("correct horse"), Result::accepted());
    EXPECT_TRUE(PasswordVault::shared().hasPassword());
    // 13 bytes of text plus 28 make 41, so the file is not the bare password.
    EXPECT_EQ(fileBytes(kItem).size(), qsizetype(strlen("correct horse")) + 28);
    EXPECT_EQ(LocalStore::readSecret(kItem), "correct horse");
    EXPECT_FALSE(allLogText().contains("correct horse"));
    EXPECT_FALSE(allLogText().contains("battery staple"));
}

TEST_F(PasswordVaultOverPam, AnEmptyPasswordIsRejectedWithoutAskingPam)
{
    pam.removePassdb(); // asking PAM would fail, not reject
    EXPECT_EQ(store(""), Result::rejected());
    // Shows that PAM does fail in this state, so the rejection just before cannot have come from
    // it.
    EXPECT_EQ(store("correct horse"), Result::failed(kNoPassdb));
    EXPECT_FALSE(PasswordVault::shared().hasPassword());
}

TEST_F(PasswordVaultOverPam, AStoreThatCannotBeWrittenSaysSo)
{
    ASSERT_TRUE(QDir(Paths::applicationSupport()).removeRecursively());
    // Opening creates the file, and it stays after the temporary QFile closes. PAM still accepts
    // the password, so the failure comes from saving.
    ASSERT_TRUE(QFile(Paths::applicationSupport()).open(QIODevice::WriteOnly)); // a file where the folder goes
    EXPECT_EQ(store("correct horse"), Result::failed("The password could not be saved on this computer."));
    EXPECT_FALSE(PasswordVault::shared().hasPassword());
}
