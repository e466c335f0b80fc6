/*
 * Checks the life of a face enrolment in the vault: saving templates, sealing them in a file,
 * reading them back at a new start, and forgetting them. The first use of the shared vault starts
 * a load on the thread pool, so tests wait for it before relying on the contents. A record in the
 * Keychain is an older copy, which a load moves into the store when no file is there and which a
 * save or forget removes. The tests also cover what is derived from the templates, the appearance
 * threshold, and how the matcher uses the enrolment. A fake Keychain, a temporary restart and a
 * fixed clock make these steps repeatable.
 */
#include "FaceFixtures.h"
#include "StoreFixture.h"

#include "core/Defaults.h"
#include "core/ReferenceDate.h"
#include "services/FaceMatcher.h"
#include "services/FaceVault.h"
#include "services/Settings.h"
#include "support/FakeWallClock.h"
#include "support/Wait.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

using namespace FaceFixtures;

namespace {

const QString kItem = QStringLiteral("face-enrollment.json");
const QString kService = QStringLiteral("com.quillbeam.app.face");
const QString kAccount = QStringLiteral("enrollment");
// The order matters: a pose's index sets both its shape shift and its place on the arc of
// appearances in fivePoses.
const QStringList kPoses = {"center", "left", "right", "up", "down"};

// A unit vector at the given angle, so the cosine distance between two of them is 1 - cos of the
// angle between them.
FaceEmbedding unitAt(double radians)
{
    return *FaceEmbedding::make({float(std::cos(radians)), float(std::sin(radians))});
}

// Five poses whose appearances lie on an arc with the given largest cosine distance.
FaceVault::Templates fivePoses(std::optional<double> spread, int withAppearance = 5)
{
    const FaceSignature base = *FaceSignature::make(face());
    FaceVault::Templates templates;
    // Shapes are shifted by 0, 0.01, up to 0.04, so the poses differ and the nearest one to a
    // probe can be told by arithmetic.
    for (int i = 0; i < kPoses.size(); ++i) {
        FaceTemplate t {shifted(base, 0.01 * i), std::nullopt};
        if (spread && i < withAppearance)
            t.appearance = unitAt(std::acos(1 - *spread) * i / 4);
        // A pose past withAppearance is still stored, with its shape alone. For a spread of 0.05
        // the arc is acos(0.95), about 0.318 rad, cut into four steps; its two ends, center and
        // down, are then 0.05 apart, the largest distance of any pair.
        templates.emplace(kPoses[i], t);
    }
    return templates;
}

} // namespace

class FaceVaultTest : public StoreTest
{
public:
    // EXPECT rather than ASSERT, because ASSERT returns from the function and a constructor does
    // not allow that.
    FaceVaultTest() { EXPECT_TRUE(LocalStore::key(kItem)); }
    // The vault and the settings are shared by the whole process; without the reset the next test
    // would start with this one's enrolment and presence threshold.
    ~FaceVaultTest() override
    {
        FaceVault::resetSharedForTesting();
        Settings::resetSharedForTesting();
    }

    // Waits for the background load, so that a test's own changes come after it and what the load
    // found is visible. A load that never ends fails the test but still returns the vault.
    FaceVault &loadedVault()
    {
        FaceVault &vault = FaceVault::shared();
        EXPECT_TRUE(waitUntil([&] { return vault.isLoaded(); }));
        return vault;
    }

    // A new start: the vault reads the stored record again.
    FaceVault &reloaded()
    {
        // The shared vault is dropped first, so the next call to shared() makes a new one that has
        // to read the store. Go on with the returned reference, not with one taken before.
        FaceVault::resetSharedForTesting();
        restart();
        return loadedVault();
    }
};

TEST_F(FaceVaultTest, AFreshInstallationLoadsToNothing)
{
    FaceVault &vault = FaceVault::shared();
    // Checked before anything waits: a new vault must report that it is not ready, so that callers
    // can tell "not loaded yet" from "nothing enrolled".
    EXPECT_FALSE(vault.isLoaded()) << "the load runs on the thread pool";
    ASSERT_TRUE(waitUntil([&] { return vault.isLoaded(); }));
    EXPECT_FALSE(vault.enrollment());
    EXPECT_TRUE(vault.signatures().empty());
    EXPECT_TRUE(vault.embeddings().empty());
}

TEST_F(FaceVaultTest, FiveTemplatesAreSealedInAPrivateFileAndReadBackByANewVault)
{
    // The quarter second is exact in binary, which lets the text of createdAt be compared digit by
    // digit below.
    const QDateTime now = QDateTime::fromString("2026-03-04T05:06:07.250Z", Qt::ISODateWithMs);
    ScopedWallClock clock(now);
    FaceVault &vault = loadedVault();
    // Put there after the load has ended; earlier, the load itself would have moved it into the
    // store and the save would have nothing to remove.
    keychain->put(kService, kAccount, "older");
    int published = 0;
    QObject::connect(&vault, &FaceVault::enrollmentChanged, [&] { ++published; });

    ASSERT_TRUE(vault.save(fivePoses(0.05)));

    EXPECT_EQ(published, 1);
    EXPECT_FALSE(keychain->contains(kService, kAccount)) << "the older copy cannot come back";
    EXPECT_EQ(modeOf(itemPath(kItem)), 0600u);
    EXPECT_EQ(modeOf(Paths::applicationSupport()), 0700u);
    const QByteArray json = *LocalStore::readSecret(kItem);
    EXPECT_EQ(fileBytes(kItem).size(), json.size() + 28);
    EXPECT_TRUE(json.startsWith(R"({"version":2,"templates":{"center":{"geometry":{"features":[)"))
        << json.left(80).toStdString();
    EXPECT_FALSE(json.contains("poses"));
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    // The five are version, templates, createdAt, appearanceSpread and appearanceThreshold.
    EXPECT_EQ(object.keys().size(), 5);
    // createdAt counts seconds from the start of 2001 in UTC, which is 978307200 seconds after the
    // Unix epoch.
    EXPECT_EQ(object["createdAt"].toDouble(), now.toMSecsSinceEpoch() / 1000.0 - 978307200);
    EXPECT_TRUE(json.endsWith(R"(,"createdAt":794293567.25})")) << json.right(60).toStdString();
    EXPECT_NEAR(object["appearanceSpread"].toDouble(), 0.05, 1e-6);
    // 0.05 × 1.35 = 0.0675. The tolerance allows for the appearances being stored as float.
    EXPECT_NEAR(object["appearanceThreshold"].toDouble(), 0.0675, 1e-6);

    FaceVault &next = reloaded();
    ASSERT_TRUE(next.enrollment());
    EXPECT_EQ(next.signatures().size(), 5u);
    EXPECT_EQ(next.embeddings().size(), 5u);
    // Exact equality, so the JSON has to carry enough digits for every coordinate to survive the
    // round trip.
    EXPECT_EQ(next.enrollment()->templates, fivePoses(0.05));
    EXPECT_EQ(next.enrollment()->createdAt, now);
    EXPECT_EQ(next.enrollment()->version, 2);
}

TEST_F(FaceVaultTest, TheAppearanceThresholdIsTheSpreadTimes135WithinItsBounds)
{
    // The factor gives 0.0675 for 0.05. For 0.01 it gives 0.0135, raised to the lower bound 0.04,
    // and for 0.3 it gives 0.405, cut to the upper bound 0.25. A single appearance has no pair to
    // measure, so there is neither spread nor threshold, though the embedding itself is kept.
    const struct
    {
        std::optional<double> spread;
        int withAppearance;
        std::optional<double> threshold;
        size_t embeddings;
    } cases[] = {
        {0.05, 5, 0.0675, 5},
        {0.01, 5, 0.04, 5},
        {0.3, 5, 0.25, 5},
        {0.05, 1, std::nullopt, 1},
        {std::nullopt, 0, std::nullopt, 0},
    };
    // One vault takes all the saves in turn, so a threshold left over from the case before would
    // show up in the cases that expect none.
    FaceVault &vault = loadedVault();
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.spread.value_or(-1) << " over " << c.withAppearance);
        ASSERT_TRUE(vault.save(fivePoses(c.spread, c.withAppearance)));
        const FaceVault::Enrollment &e = *vault.enrollment();
        EXPECT_EQ(e.appearanceThreshold.has_value(), c.threshold.has_value());
        EXPECT_EQ(e.appearanceSpread.has_value(), c.threshold.has_value());
        if (c.threshold) {
            EXPECT_NEAR(*e.appearanceThreshold, *c.threshold, 1e-6);
            EXPECT_NEAR(*e.appearanceSpread, *c.spread, 1e-6);
        }
        EXPECT_EQ(vault.embeddings().size(), c.embeddings);
        EXPECT_EQ(vault.signatures().size(), 5u);
        if (!c.threshold) {
            const QByteArray json = *LocalStore::readSecret(kItem);
            // The two adjacent literals join into one key name. A value that is absent is left out
            // of the record altogether, not written as null.
            EXPECT_FALSE(json.contains("appearance"
                                       "Threshold"));
            EXPECT_FALSE(json.contains("null"));
        }
    }
}

TEST_F(FaceVaultTest, OlderRecordsAreReadByTheTableRules)
{
    const QByteArray signature = R"({"features":[0.5,0.25],"eyeAspect":0.3})";
    // A record needs createdAt, while version and templates may be absent. Poses from the older
    // layout hold shapes without appearances, so they yield signatures and no embeddings, and they
    // are used when templates is empty. One wrong type or incomplete template rejects the whole
    // record; 3e40 is a valid JSON number but does not fit an int.
    const struct
    {
        const char *what;
        QByteArray json;
        bool decodes;
        size_t signatures;
        size_t embeddings;
    } cases[] = {
        {"poses only", R"({"poses":{"center":)" + signature + R"(,"left":)" + signature + R"(},"createdAt":1})", true,
            2, 0},
        {"empty templates beside poses",
            R"({"version":2,"poses":{"center":)" + signature + R"(},"templates":{},"createdAt":1})", true, 1, 0},
        {"unknown keys and a null optional",
            R"({"templates":{"up":{"geometry":)" + signature
                + R"(,"appearance":{"values":[1,0]},"x":1}},"appearanceSpread":null,"extra":[],"createdAt":2.5})",
            true, 1, 1},
        {"no createdAt", R"({"version":2,"templates":{}})", false, 0, 0},
        {"a mistyped version", R"({"version":"2","createdAt":1})", false, 0, 0},
        {"a version past int", R"({"version":3e40,"templates":{},"createdAt":1})", false, 0, 0},
        {"a template without geometry", R"({"templates":{"up":{}},"createdAt":1})", false, 0, 0},
        {"not JSON", "face", false, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FaceVault::resetSharedForTesting();
        ASSERT_TRUE(LocalStore::writeSecret(c.json, kItem));
        // Counted just before the reload, so lines from earlier cases do not matter.
        const qsizetype linesBefore = log().size();
        FaceVault &vault = reloaded();
        EXPECT_EQ(vault.enrollment().has_value(), c.decodes);
        EXPECT_EQ(vault.signatures().size(), c.signatures);
        EXPECT_EQ(vault.embeddings().size(), c.embeddings);
        EXPECT_EQ(log().size(), linesBefore) << "a record that does not decode is not logged";
        EXPECT_TRUE(LocalStore::hasItem(kItem)) << "loading never deletes";
    }
}

TEST_F(FaceVaultTest, ARecordSealedUnderAnotherDeviceSecretIsLoggedOnceAndKept)
{
    ASSERT_TRUE(LocalStore::writeSecret(
        FaceVault::Enrollment {2, {}, {}, {}, {}, QDateTime::currentDateTimeUtc()}.encode(), kItem));
    // The raw sealed bytes are kept aside because startOver replaces the store; put back later,
    // they are a file the new secret cannot open.
    const QByteArray sealed = fileBytes(kItem);
    startOver(); // another computer, or another user: another device secret
    ASSERT_TRUE(LocalStore::key(kItem));
    ASSERT_TRUE(QDir().mkpath(Paths::applicationSupport()));
    writeFileBytes(kItem, sealed);
    // A Keychain record beside the unreadable file shows whether the vault falls back to it. A
    // load that did would take it out of the Keychain, as the next test shows.
    keychain->put(kService, kAccount, R"({"createdAt":1})");

    FaceVault &vault = reloaded();
    EXPECT_FALSE(vault.enrollment());
    EXPECT_EQ(log().filter("could not be decrypted").size(), 1);
    EXPECT_TRUE(log().contains("Quillbeam: face-enrollment.json could not be decrypted on this computer"));
    EXPECT_EQ(fileBytes(kItem), sealed);
    EXPECT_TRUE(keychain->contains(kService, kAccount)) << "the Keychain is not asked while a file is there";
}

TEST_F(FaceVaultTest, ARecordLeftInTheKeychainMovesIntoTheStore)
{
    const QByteArray json
        = R"({"version":2,"templates":{"up":{"geometry":{"features":[1,2],"eyeAspect":0.2}}},"createdAt":3})";
    // Placed before the vault is first used, since the load is what looks for it.
    keychain->put(kService, kAccount, json);
    FaceVault &vault = loadedVault();
    ASSERT_TRUE(vault.enrollment());
    EXPECT_EQ(vault.signatures().size(), 1u);
    // The text arrives unchanged, byte for byte, rather than decoded and written anew.
    EXPECT_EQ(LocalStore::readSecret(kItem), json);
    EXPECT_FALSE(keychain->contains(kService, kAccount));
}

TEST_F(FaceVaultTest, ASaveThatCannotBeWrittenChangesNothing)
{
    FaceVault &vault = loadedVault();
    ASSERT_TRUE(vault.save(fivePoses(0.05)));
    const QByteArray before = fileBytes(kItem);
    // Has to follow the successful save, which would have removed it.
    keychain->put(kService, kAccount, "older");
    // The file must go first, as a folder of the same name cannot be made while it exists. The
    // folder then makes the next write fail.
    ASSERT_TRUE(QFile::remove(itemPath(kItem)));
    ASSERT_TRUE(QDir().mkpath(itemPath(kItem))); // a folder where the file goes

    EXPECT_FALSE(vault.save(fivePoses(0.3)));
    // Had the failed save reached memory, a spread of 0.3 would read 0.25 here. The record in use
    // changes only once the file is written.
    EXPECT_NEAR(*vault.enrollment()->appearanceThreshold, 0.0675, 1e-6);
    EXPECT_TRUE(keychain->contains(kService, kAccount)) << "dropped only after a write";
    EXPECT_TRUE(allLogText().contains("could not write face-enrollment.json"));
}

TEST_F(FaceVaultTest, ForgettingRemovesTheFileTheKeychainItemAndTheRecord)
{
    FaceVault &vault = loadedVault();
    // Forgetting with nothing enrolled must do no harm and leave the vault loaded.
    vault.forget();
    EXPECT_FALSE(vault.enrollment());
    EXPECT_TRUE(vault.isLoaded());

    ASSERT_TRUE(vault.save(fivePoses(0.05)));
    keychain->put(kService, kAccount, "older");
    vault.forget();
    EXPECT_FALSE(vault.enrollment());
    EXPECT_FALSE(QFile::exists(itemPath(kItem)));
    EXPECT_FALSE(keychain->contains(kService, kAccount));
    EXPECT_FALSE(reloaded().enrollment());
}

TEST_F(FaceVaultTest, ASaveOrForgetBeforeTheFirstLoadEndsWins)
{
    // Holds one template, so a count of 1 at the end would mean that the late load had overwritten
    // the user's action, which leaves 5 or 0.
    const QByteArray older = R"({"templates":{"up":{"geometry":{"features":[1,2],"eyeAspect":0.2}}},"createdAt":3})";
    const struct
    {
        const char *what;
        std::function<void(FaceVault &)> act;
        size_t signatures;
    } cases[] = {
        {"saved", [](FaceVault &v) { ASSERT_TRUE(v.save(fivePoses(0.05))); }, 5},
        {"forgotten", [](FaceVault &v) { v.forget(); }, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        FaceVault::resetSharedForTesting();
        ASSERT_TRUE(LocalStore::key(kItem));
        keychain->put(kService, kAccount, older);
        // The Keychain answers the load, then stalls until the user has acted.
        KeychainHold hold(*keychain, kService);

        FaceVault &vault = FaceVault::shared();
        // The order creates the race on purpose: the load has asked the Keychain, the user acts,
        // and only then may the load go on with its outdated answer.
        ASSERT_TRUE(hold.waitUntilAsked());
        c.act(vault);
        hold.release();
        ASSERT_TRUE(waitUntil([&] { return vault.isLoaded(); }));

        EXPECT_EQ(vault.signatures().size(), c.signatures);
        // Reading again also checks the store and the Keychain, where the outdated record could
        // have survived although memory was right.
        EXPECT_EQ(reloaded().signatures().size(), c.signatures) << "the next start sees the same";
    }
}

TEST_F(FaceVaultTest, TheMatchComparesWithTheEnrolmentAndThePresenceThreshold)
{
    FaceVault &vault = loadedVault();
    FaceRecogniser::Reading reading;
    // The shape lies 0.045 from center and so 0.005 from down, the nearest template at 0.04. The
    // appearance at angle 0 equals center's exactly.
    reading.signature = shifted(*FaceSignature::make(face()), 0.045);
    reading.embedding = unitAt(0);
    EXPECT_EQ(FaceMatcher::match({reading}).reason, "shape too far; no appearance available");
    // The stored thresholds are mapped onto the measures made here.
    EXPECT_EQ(FaceMatcher::match({reading}).appearanceThreshold, FaceMatcher::kLargestLook);

    ASSERT_TRUE(vault.save(fivePoses(0.05)));
    EXPECT_NEAR(*vault.enrollment()->appearanceThreshold, 0.0675, 1e-6) << "stored as derived";
    Settings::shared().setPresenceThreshold(0.001);
    const FaceMatcher::Result r = FaceMatcher::match({reading});
    EXPECT_EQ(r.reason, "appearance matched but the shape did not");
    // The setting of 0.001 reaches the match as 0.004, which the distance of 0.005 exceeds. The
    // shape therefore fails although the appearance agrees, and the reason names both.
    EXPECT_NEAR(r.geometryThreshold, 0.004, 1e-12);
    EXPECT_EQ(r.appearanceThreshold, FaceMatcher::kLargestLook);
    EXPECT_NEAR(r.geometryDistance, 0.005, 1e-12);
}
