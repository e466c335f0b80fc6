// The guided enrolment on virtual time with scripted readings: which readings qualify, how
// long a pose must hold, what is handed to the real vault (in a throw-away home), and the
// status line.
#include "model/FaceEnrollment.h"
#include "services/FaceFixtures.h"
#include "services/Settings.h"
#include "services/StoreFixture.h"
#include "support/FakeHapticEngine.h"
#include "support/FakeLoginItem.h"
#include "support/VirtualScheduler.h"
#include "support/Wait.h"

#include <QDir>
#include <cmath>
#include <functional>

using Reading = FaceRecogniser::Reading;
using Step = FaceEnrollment::Step;

namespace {

// Head angles as a reading carries them. The default looks straight ahead, and nullopt means that
// the angle is missing.
struct Pose
{
    std::optional<double> yaw = 0;
    std::optional<double> roll = 0;
};

// The defaults make a reading that qualifies for the first step, so a test changes just the
// property it is about. A quality of -1 means not measured.
Reading reading(Pose pose = {}, bool embedding = true, int faces = 1, float quality = -1, bool signature = true)
{
    Reading r;
    if (signature)
        r.signature = FaceSignature::make(FaceFixtures::face());
    if (embedding)
        r.embedding = FaceEmbedding::make({0.6f, 0.8f});
    r.faceCount = faces;
    r.quality = quality;
    r.yaw = pose.yaw;
    r.roll = pose.roll;
    return r;
}

// A pose that passes each step.
Pose poseFor(Step step)
{
    // Turns and tilts use 0.3, clear of the 0.2 limit, with the other angle at rest. The signs
    // differ: left is a negative yaw but a positive roll.
    switch (step) {
    case Step::center:
        return {};
    case Step::left:
        return {-0.3, 0};
    case Step::right:
        return {0.3, 0};
    case Step::tiltLeft:
        return {0, 0.3};
    case Step::tiltRight:
        return {0, -0.3};
    }
    return {};
}

// Each test gets fakes for haptics and the login item, reset settings, a loaded vault and a clock
// that moves only when the test advances it.
class FaceEnrollmentTest : public StoreTest
{
protected:
    FaceEnrollmentTest()
    {
        auto haptics = std::make_unique<FakeHapticEngine>();
        // Taken before the move, because Platform owns the engine from then on; this pointer only
        // looks at it and must not be deleted.
        engine = haptics.get();
        Platform::shared().install<HapticEngine>(std::move(haptics));
        Platform::shared().install<LoginItem>(std::make_unique<FakeLoginItem>());
        Settings::resetSharedForTesting();
        // Loading may still be under way when the vault is first asked for, and tests compare
        // against its enrolment, so they start only when it has finished.
        EXPECT_TRUE(waitUntil([] { return FaceVault::shared().isLoaded(); }));
    }
    ~FaceEnrollmentTest() override
    {
        // This body runs before the members and the base fixture are destroyed, so the shared
        // vault is dropped while the clock still stands.
        FaceVault::resetSharedForTesting();
        Settings::resetSharedForTesting();
    }

    // Holds the current step's pose for the dwell and captures it.
    void capture(FaceEnrollment &enrollment)
    {
        const Pose pose = poseFor(enrollment.step());
        // The first reading starts the hold and the second ends it. Advancing the clock captures
        // nothing by itself, since the dwell is judged when a reading is consumed. Calling this
        // five times walks through the whole enrolment.
        enrollment.consume(reading(pose));
        clock->advance(FaceEnrollment::kDwellMs);
        enrollment.consume(reading(pose));
    }

    FaceVault &vault() { return FaceVault::shared(); }

    ScopedVirtualScheduler clock;
    FakeHapticEngine *engine = nullptr;
};

} // namespace

TEST_F(FaceEnrollmentTest, QualityBelowATenthRestartsTheHoldUnlessItWasNotMeasured)
{
    const struct
    {
        // The limit of 0.1 is itself accepted and 0.099 is not. Zero is a measured value and
        // fails, unlike -1, and NaN does not pass for unmeasured either.
        float quality;
        bool captures;
    } cases[] = {{-1, true}, {0.1f, true}, {0.5f, true}, {0.099f, false}, {0, false}, {NAN, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.quality);
        // A new enrolment for each case, so a capture from an earlier row cannot count. One pose
        // of five also leaves the vault untouched.
        FaceEnrollment enrollment(vault(), *clock);
        enrollment.consume(reading({}, true, 1, c.quality));
        clock->advance(FaceEnrollment::kDwellMs);
        enrollment.consume(reading({}, true, 1, c.quality));
        EXPECT_EQ(enrollment.captured().contains(Step::center), c.captures);
    }
}

TEST_F(FaceEnrollmentTest, EachStepsPoseTestIsStrictAndAMissingAngleCountsAsNought)
{
    const struct
    {
        Step step;
        Pose pose;
        bool holds;
    } cases[] = {
        {Step::center, {0.1, 0}, false},
        {Step::center, {-0.099, 0.119}, true},
        {Step::center, {0, 0.12}, false},
        {Step::center, {std::nullopt, std::nullopt}, true},
        {Step::center, {NAN, 0}, true},
        {Step::left, {-0.21, 0}, true},
        {Step::left, {-0.2, 0}, false},
        {Step::left, {std::nullopt, 0}, false},
        {Step::right, {0.21, 0}, true},
        {Step::right, {0.2, 0}, false},
        {Step::right, {std::nullopt, 0}, false},
        {Step::tiltLeft, {0, 0.21}, true},
        {Step::tiltLeft, {0, -0.21}, false},
        {Step::tiltRight, {0, -0.21}, true},
        {Step::tiltRight, {0, 0.2}, false},
    };
    for (const auto &c : cases) {
        // 99 marks a missing angle in the failure message only; the reading itself keeps nullopt.
        SCOPED_TRACE(FaceEnrollment::toString(c.step).toStdString() + " yaw "
            + std::to_string(c.pose.yaw.value_or(99)) + " roll " + std::to_string(c.pose.roll.value_or(99)));
        EXPECT_EQ(FaceEnrollment::poseHolds(c.step, reading(c.pose)), c.holds);
    }

    // Through the capture flow: at left, -0.2 never starts a hold and -0.21 does.
    FaceEnrollment enrollment(vault(), *clock);
    // Captures the centre, so that the enrolment is asking for left.
    capture(enrollment);
    ASSERT_EQ(enrollment.step(), Step::left);
    enrollment.consume(reading({-0.2, 0}));
    // The optional is tested for being set, not for its value, so a hold that began at time 0
    // would count as started too.
    EXPECT_FALSE(enrollment.dwellStartMs());
    enrollment.consume(reading({-0.21, 0}));
    EXPECT_TRUE(enrollment.dwellStartMs());
}

TEST_F(FaceEnrollmentTest, APoseHeldExactlyTheDwellIsCapturedAndABrokenHoldStartsAgain)
{
    FaceEnrollment enrollment(vault(), *clock);
    enrollment.consume(reading());
    // The dwell is 450 ms and its end is included: 449 is too short, and one more millisecond
    // captures.
    clock->advance(449);
    enrollment.consume(reading());
    EXPECT_TRUE(enrollment.captured().empty());
    clock->advance(1);
    enrollment.consume(reading());
    EXPECT_EQ(enrollment.captured(), std::set<Step> {Step::center});
    EXPECT_EQ(enrollment.step(), Step::left);
    // The capture clears the hold, so the next pose is timed from its own first reading.
    EXPECT_FALSE(enrollment.dwellStartMs());

    // A second face breaks the hold; it starts again from the next reading.
    const Pose left = poseFor(Step::left);
    enrollment.consume(reading(left)); // t = 450
    clock->advance(300);
    // The reading at 750 ends the hold begun at 450. From 850 on, 1250 makes only 400 ms and 1300
    // makes the full 450. Had the hold survived, the reading at 1250 would already have captured
    // after 800 ms.
    enrollment.consume(reading(left, true, 2));
    clock->advance(100);
    enrollment.consume(reading(left)); // the hold starts here, at 850
    clock->advance(400);
    enrollment.consume(reading(left));
    EXPECT_FALSE(enrollment.captured().contains(Step::left));
    clock->advance(50);
    enrollment.consume(reading(left));
    EXPECT_TRUE(enrollment.captured().contains(Step::left));
}

TEST_F(FaceEnrollmentTest, AHoldEndingWithoutAnAppearanceCapturesAtTheNextReadingWithOne)
{
    FaceEnrollment enrollment(vault(), *clock);
    enrollment.consume(reading());
    clock->advance(450);
    // The dwell is complete, but this reading has no embedding to store. The pose still holds, so
    // the capture waits and the start stays at 0 instead of being reset.
    enrollment.consume(reading({}, false));
    EXPECT_TRUE(enrollment.captured().empty());
    EXPECT_EQ(enrollment.dwellStartMs(), std::optional<qint64>(0)) << "the hold goes on";
    clock->advance(33);
    enrollment.consume(reading({}, false));
    clock->advance(33);
    // At 516 ms the first reading with an embedding captures at once, without a new dwell.
    enrollment.consume(reading());
    ASSERT_TRUE(enrollment.captured().contains(Step::center));
    // The template takes its appearance from the reading that captured, and it is stored under the
    // name of the step.
    EXPECT_EQ(enrollment.templates().at("center").appearance, FaceEmbedding::make({0.6f, 0.8f}));

    // Losing the pose before an appearance arrives starts the hold again.
    const Pose left = poseFor(Step::left);
    enrollment.consume(reading(left));
    clock->advance(450);
    enrollment.consume(reading(left, false));
    // Looking straight ahead breaks the left hold although its 450 ms had passed. The next left
    // reading begins a new one at the same instant, so the time already served is lost.
    enrollment.consume(reading({}));
    enrollment.consume(reading(left));
    EXPECT_FALSE(enrollment.captured().contains(Step::left));
    EXPECT_EQ(enrollment.dwellStartMs(), std::optional<qint64>(clock->nowMs()));
}

TEST_F(FaceEnrollmentTest, TheFifthCaptureSavesTheFivePosesOnceAndFinishes)
{
    FaceEnrollment enrollment(vault(), *clock);
    int saves = 0;
    // Counts how often the vault reports a change, which has to happen once for the five poses
    // together.
    QObject::connect(&vault(), &FaceVault::enrollmentChanged, [&] { ++saves; });
    for (int i = 0; i < FaceEnrollment::kStepCount; ++i) {
        // Checked before each capture, so the last check comes after the fourth pose.
        EXPECT_EQ(saves, 0) << "nothing is stored before the fifth pose";
        capture(enrollment);
    }
    EXPECT_EQ(saves, 1);
    // The loop below dereferences both optionals, so the test must stop here if either is missing.
    ASSERT_TRUE(vault().enrollment() && vault().enrollment()->templates);
    QStringList keys;
    for (const auto &[key, value] : *vault().enrollment()->templates)
        keys << key;
    // Sorted so that the comparison does not depend on the order in which the container yields its
    // keys.
    keys.sort();
    EXPECT_EQ(keys, QStringList({"center", "left", "right", "tiltLeft", "tiltRight"}));

    EXPECT_TRUE(enrollment.isDone());
    // The index stays on the last step and does not run on to 5.
    EXPECT_EQ(enrollment.stepIndex(), 4);
    EXPECT_EQ(enrollment.instructionText(), "Face Unlock is ready");
    EXPECT_EQ(enrollment.instructionId(), "done");
    EXPECT_EQ(enrollment.subtitle(), "All angles captured");
    // The last step says what face unlock is with an ordinary camera, and what protects.
    EXPECT_TRUE(enrollment.explanation().contains("a convenience, not a lock against someone holding photos"));
    EXPECT_TRUE(enrollment.explanation().contains("your password is the protection"));
    EXPECT_EQ(enrollment.buttonTitle(), "Done");
    // One tap per capture, then the two-tap confirmation.
    clock->advance(200);
    EXPECT_EQ(engine->tapsAtMs.size(), 7);

    // Later readings are ignored.
    enrollment.consume(reading());
    // A full dwell passes between two good readings, which would have captured a pose before the
    // finish.
    clock->advance(450);
    enrollment.consume(reading());
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(enrollment.dwellStartMs());
}

TEST_F(FaceEnrollmentTest, CancellingAfterThreeCapturesLeavesTheEarlierEnrolment)
{
    {
        // The inner scope ends the first enrolment before the next one begins, so only what the
        // vault holds carries over.
        FaceEnrollment first(vault(), *clock);
        for (int i = 0; i < FaceEnrollment::kStepCount; ++i)
            capture(first);
    }
    const std::optional<FaceVault::Enrollment> before = vault().enrollment();
    // Without an earlier enrolment the last comparison would hold between two empty optionals and
    // prove nothing.
    ASSERT_TRUE(before);
    {
        // Cancelling here means destroying the enrolment after three poses. Captures stay in that
        // object until the fifth, so the vault never sees these.
        FaceEnrollment again(vault(), *clock);
        for (int i = 0; i < 3; ++i)
            capture(again);
        EXPECT_EQ(again.captured().size(), 3u);
    }
    EXPECT_EQ(vault().enrollment(), before);
}

TEST_F(FaceEnrollmentTest, AnEnrolmentTheVaultCannotStoreIsNotReady)
{
    {
        FaceEnrollment first(vault(), *clock);
        for (int i = 0; i < FaceEnrollment::kStepCount; ++i)
            capture(first);
    }
    const std::optional<FaceVault::Enrollment> before = vault().enrollment();
    ASSERT_TRUE(before);
    const QString item = itemPath(QStringLiteral("face-enrollment.json"));
    ASSERT_TRUE(QFile::remove(item));
    // A file cannot be written over a folder whatever rights the user has, so the save fails even
    // where a read-only file would not stop it.
    ASSERT_TRUE(QDir().mkpath(item)); // a folder where the file goes

    FaceEnrollment enrollment(vault(), *clock);
    for (int i = 0; i < FaceEnrollment::kStepCount; ++i)
        capture(enrollment);
    // All five poses are captured here, so being done depends on the save and not on the count
    // alone.
    EXPECT_FALSE(enrollment.isDone());
    EXPECT_TRUE(enrollment.saveFailed());
    EXPECT_EQ(enrollment.subtitle(), "The enrolment could not be saved on this computer.");
    EXPECT_EQ(enrollment.buttonTitle(), "Cancel");
    // The vault goes on reporting the earlier enrolment, although its file was removed above.
    EXPECT_EQ(vault().enrollment(), before);
}

TEST_F(FaceEnrollmentTest, AKeyringThatHoldsTheSaveUpIsNamedWithWhatToDo)
{
    // A first enrolment puts the device secret into the keyring; then the keyring is locked,
    // or stops running while it keeps that secret.
    {
        FaceEnrollment first(vault(), *clock);
        for (int i = 0; i < FaceEnrollment::kStepCount; ++i)
            capture(first);
        ASSERT_TRUE(first.isDone());
    }
    const struct
    {
        const char *what;
        // Puts the fake keyring into the state of the case; both states are undone at the end of
        // each round.
        std::function<void(FakeSecretStore &)> keyring;
        const char *subtitle;
    } cases[] = {
        {"locked", [](FakeSecretStore &store) { store.setLocked(true); }, FaceEnrollment::kKeyringLockedMessage},
        {"not running", [](FakeSecretStore &store) { store.setUnavailable(true); },
            FaceEnrollment::kKeyringRefusedMessage},
    };
    const std::optional<FaceVault::Enrollment> before = vault().enrollment();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.keyring(*keychain);
        // The keyring changes first and the store is reset after it, so the save begins from a
        // reset store that meets the keyring in its new state.
        LocalStore::resetForTesting();
        FaceEnrollment enrollment(vault(), *clock);
        for (int i = 0; i < FaceEnrollment::kStepCount; ++i)
            capture(enrollment);
        EXPECT_TRUE(enrollment.saveFailed());
        EXPECT_EQ(enrollment.subtitle(), c.subtitle);
        EXPECT_EQ(vault().enrollment(), before);
        // A keyring left locked would carry over into the next case, which expects a different
        // message.
        keychain->setLocked(false);
        keychain->setUnavailable(false);
    }
}

TEST_F(FaceEnrollmentTest, TheStatusLineSaysWhatHoldsUpTheCapture)
{
    // One enrolment goes through all the rows. The clock stands still meanwhile, so even the held
    // pose is not captured and the count stays at 0 of 5.
    FaceEnrollment enrollment(vault(), *clock);
    const struct
    {
        const char *what;
        std::optional<Reading> live;
        bool denied;
        QString subtitle;
    } cases[] = {
        {"no reading yet", std::nullopt, false, QStringLiteral("Starting the camera\u2026")},
        {"access denied wins", reading(), true, "Turn on the camera to continue"},
        {"no face", reading({}, false, 0, -1, false), false, "No face detected"},
        {"two faces", reading({}, true, 2), false, "More than one face in view"},
        {"a face without geometry", reading({}, true, 1, -1, false), false, "Move your face into the circle"},
        {"a pose held", reading(), false, QStringLiteral("Hold it\u2026")},
        {"a face not in the pose", reading({0.5, 0}), false, "0 of 5 captured"},
        {"a face of low quality", reading({}, true, 1, 0.05f), false, "0 of 5 captured"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Set in every round, so the refusal of the second row is lifted again for the third.
        enrollment.setAccessDenied(c.denied);
        enrollment.consume(c.live);
        EXPECT_EQ(enrollment.subtitle(), c.subtitle);
        EXPECT_EQ(enrollment.instructionText(), "Look straight ahead") << "the pose is still named";
    }
    enrollment.setAccessDenied(false);
    capture(enrollment);
    capture(enrollment);
    // Straight ahead does not suit the step to the right, so the line falls back to the count
    // instead of asking to hold.
    enrollment.consume(reading());
    EXPECT_EQ(enrollment.subtitle(), "2 of 5 captured");
    EXPECT_EQ(enrollment.instructionText(), "Slowly turn your head right");
    EXPECT_EQ(enrollment.buttonTitle(), "Cancel");
}
