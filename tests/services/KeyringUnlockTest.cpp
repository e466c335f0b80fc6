// Sealed items that a keyring locked at start keeps shut: each opens once the keyring is
// unlocked, without a restart. A Secret Service on a bus of the test's own, locked then unlocked
// with the change signals a keyring sends.
#include "FaceFixtures.h"
#include "support/FakeSecretService.h"
#include "StoreFixture.h"

#include "platform/SecretServiceStore.h"
#include "services/APIKeyVault.h"
#include "services/CircleSearchController.h"
#include "services/FaceVault.h"
#include "services/OpenCodeGoClient.h"
#include "services/PasswordVault.h"
#include "services/Settings.h"
#include "support/FakeHttpServer.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <functional>

namespace {

// The same fixture face goes in each time, so templates sealed before a restart can be compared
// for equality with those read back after the unlock.
FaceVault::Templates onePose()
{
    return {{QStringLiteral("center"), FaceTemplate {*FaceSignature::make(FaceFixtures::face()), std::nullopt}}};
}

} // namespace

class KeyringUnlock : public StoreTest
{
public:
    // The service has to be serving before a store is built on its bus, so useSecretService()
    // comes last. As a member it is already constructed when this body runs.
    KeyringUnlock()
    {
        EXPECT_TRUE(service.isServing());
        useSecretService();
    }
    ~KeyringUnlock() override
    {
        // Jobs are drained before the shared objects go, so none is still running against a vault
        // that has been reset. The service is destroyed after this body, so its bus outlasts these
        // steps.
        BackgroundJobs::pool().waitForDone();
        FaceVault::resetSharedForTesting();
        PasswordVault::resetSharedForTesting();
        APIKeyVault::resetSharedForTesting();
        Settings::resetSharedForTesting();
    }

    // A start of the program against the service: nothing read yet.
    void useSecretService()
    {
        // The watch goes first so that no lock state seen in an earlier start carries over; the
        // new store is in place before restart() runs.
        KeyringWatch::resetSharedForTesting();
        Platform::shared().install<SecretStore>(std::make_unique<SecretServiceStore>(service.clientBus()));
        restart();
    }

    // What an earlier run sealed while the keyring was open: the face, the password, the AI key.
    void sealEverything()
    {
        FaceVault &faces = FaceVault::shared();
        // Saving waits for the first load to finish, so the two do not race for the enrolment.
        ASSERT_TRUE(waitUntil([&] { return faces.isLoaded(); }));
        ASSERT_TRUE(faces.save(onePose()));
        ASSERT_TRUE(LocalStore::writeSecret("correct horse", QString::fromLatin1(LocalStore::kLoginPasswordItem)));
        ASSERT_TRUE(LocalStore::writeSecret("sk-saved", QString::fromLatin1(LocalStore::kOpencodeKeyItem)));
        // Queued writes finish before the vault is dropped. Dropping it means a later check has to
        // read the face from the store and cannot pass on what is still in memory.
        BackgroundJobs::pool().waitForDone();
        FaceVault::resetSharedForTesting();
    }

    FakeSecretService service;
};

TEST_F(KeyringUnlock, EverySealedItemOpensWhenTheKeyringIsUnlockedAfterStart)
{
    sealEverything();
    service.setCollectionLocked(true);
    useSecretService();

    // Loaded and opened are separate questions: a vault can finish loading and still be shut. The
    // AI key counts as opened when there is a key and it is not locked.
    const struct
    {
        const char *what;
        std::function<bool()> loaded;
        std::function<bool()> opened;
    } items[] = {
        {"the face enrolment", [] { return FaceVault::shared().isLoaded(); },
            [] { return !FaceVault::shared().signatures().empty(); }},
        {"the login password", [] { return PasswordVault::shared().isLoaded(); },
            [] { return PasswordVault::shared().hasPassword(); }},
        {"the AI key", [] { return APIKeyVault::shared().isLoaded(); },
            [] { return APIKeyVault::shared().hasKey() && !APIKeyVault::shared().isLocked(); }},
    };
    for (const auto &item : items) {
        SCOPED_TRACE(item.what);
        // Waiting for the load first gives the next check its meaning: a false answer then says
        // shut, not merely unread.
        ASSERT_TRUE(waitUntil(item.loaded));
        EXPECT_FALSE(item.opened()) << "shut while the keyring is locked";
    }
    EXPECT_TRUE(KeyringWatch::shared().isLocked());

    service.setCollectionLocked(false); // the keyring's change signals tell the program
    // No restart is simulated between the unlock and this loop, so the vaults that were shut have
    // to open by themselves.
    for (const auto &item : items) {
        SCOPED_TRACE(item.what);
        EXPECT_TRUE(waitUntil(item.opened)) << "open without a restart";
    }
    EXPECT_EQ(FaceVault::shared().enrollment()->templates, onePose());
}

TEST_F(KeyringUnlock, ForgettingTheFaceWhileItWaitsForTheKeyringIsNotUndoneByTheUnlock)
{
    sealEverything();
    service.setCollectionLocked(true);
    useSecretService();
    FaceVault &faces = FaceVault::shared();
    ASSERT_TRUE(waitUntil([&] { return faces.isLoaded(); }));
    faces.forget();

    service.setCollectionLocked(false);
    ASSERT_TRUE(waitUntil([] { return !KeyringWatch::shared().isLocked(); }));
    // Once the watch reports the unlock, remaining jobs finish and their queued events are
    // delivered to this thread. Checking sooner could pass simply because a late reload had not
    // yet landed.
    BackgroundJobs::pool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(faces.enrollment()) << "forgotten while it waited";
}

TEST_F(KeyringUnlock, CircleSearchAsksToUnlockTheKeyringWhenTheKeyIsStoredButShut)
{
    FakeHttpServer server;
    Settings::shared().setAiGatewayURL(server.baseUrl() + QStringLiteral("/"));
    server.route(OpenCodeGoClient::kPath, HttpResponse::json(R"({"choices":[{"message":{"content":"ok"}}]})"));
    QObject context;
    // Turns the callback into a return value. If no answer comes within 20000 ms, a network
    // failure is returned, so callers never read an empty optional.
    const auto ask = [&] {
        std::optional<OpenCodeGoClient::Outcome> outcome;
        OpenCodeGoClient::ask(CircleSearchModel::mimo, QStringLiteral("hello"), 30, &context,
            [&outcome](const OpenCodeGoClient::Outcome &o) { outcome = o; });
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, 20000));
        return outcome.value_or(OpenCodeGoClient::Outcome::failure(CircleSearchError::network("no answer")));
    };

    // Nothing has been stored yet, so even with the keyring locked the answer must be the missing
    // key, not a request to unlock.
    service.setCollectionLocked(true);
    useSecretService();
    OpenCodeGoClient::Outcome outcome = ask();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, CircleSearchError::Kind::noAPIKey) << "nothing stored: add a key";

    service.setCollectionLocked(false);
    useSecretService();
    // The key can be sealed only while the keyring is open, hence open, write, lock, and a new
    // start after each change.
    ASSERT_TRUE(LocalStore::writeSecret("sk-saved", QString::fromLatin1(LocalStore::kOpencodeKeyItem)));
    service.setCollectionLocked(true);
    useSecretService();
    outcome = ask();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().errorDescription(),
        QStringLiteral("Unlock your keyring to use the saved OpenCode Go API key, then try again."));
    EXPECT_EQ(CircleSearchController::recoveryFor(outcome.error()), CircleSearchController::Recovery::tryAgain);
    EXPECT_TRUE(server.requests().isEmpty());

    service.setCollectionLocked(false);
    // The unlock arrives through signals, so the first tries may still find the key shut; asking
    // is repeated until the served answer comes back.
    ASSERT_TRUE(waitUntil([&] {
        const OpenCodeGoClient::Outcome again = ask();
        return again && again.value() == QStringLiteral("ok");
    }));
    EXPECT_EQ(server.requests().first().header("authorization"), "Bearer sk-saved");
}
