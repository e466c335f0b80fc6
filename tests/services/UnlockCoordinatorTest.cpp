// Face unlock on virtual time with a fake session lock, fake keys and a scripted camera: when
// it looks, what it decides, what it types, and the unlock log it writes.
#include "FaceUnlockFixture.h"

#include "services/UnlockCoordinator.h"

namespace {

using Phase = UnlockCoordinator::Phase;
using Beat = UnlockCoordinator::SuccessBeat;

// Drives the shared UnlockCoordinator through whole lock periods and checks its phases, its log
// lines and the keys it presses. A test enrols a face and password, calls started, fills queued
// with the looks the camera will give, locks the fake session and moves virtual time on with run.
// A look takes 2.5 s, polls start 3.5 s apart, and typing follows a recognised look within 600 ms,
// which is where most of the run lengths come from. Log, key presses and reads add up over a test,
// so tests with several locks compare counts or clear the keys in between.
class UnlockCoordinatorTest : public FaceUnlockTest
{
public:
    // Spoof detection is off by default here, so a matching look alone is enough to type; tests of
    // the liveness checks turn it on themselves. The reset comes last, so the coordinator that
    // started later fetches is made under these settings.
    UnlockCoordinatorTest()
    {
        Settings::shared().setFaceUnlockEnabled(true);
        Settings::shared().setSpoofDetection(false);
        UnlockCoordinator::resetSharedForTesting();
    }
    // The phase connection writes to phases, so the coordinator is reset in the body, before that
    // member is destroyed.
    ~UnlockCoordinatorTest() override
    {
        UnlockCoordinator::resetSharedForTesting();
    }

    // Call it after enrolling and changing settings, and again after each reset of the
    // coordinator, since the connection belongs to one instance. The connection is made before
    // start so that phases set during start are recorded too.
    UnlockCoordinator &started()
    {
        UnlockCoordinator &coordinator = UnlockCoordinator::shared();
        QObject::connect(&coordinator, &UnlockCoordinator::phaseChanged, [this, &coordinator] {
            phases << coordinator.phase();
        });
        coordinator.start();
        return coordinator;
    }

    // Each phase in the order it was entered, over all coordinators of the test. It catches phases
    // that have already passed again by the time run returns.
    QList<Phase> phases;
};

TEST_F(UnlockCoordinatorTest, ALockStartsAnAttemptAtOnceThenPollsEveryThreeAndAHalfSeconds)
{
    enrol();
    UnlockCoordinator &coordinator = started();
    EXPECT_TRUE(logHas("coordinator started (faceUnlock=true, lockedAtLaunch=false)"));
    queued = {emptyChair(), emptyChair()};
    lock->setLocked(true);
    EXPECT_TRUE(logHas("screen LOCKED  (faceUnlock=true enrolled=true hasPassword=true)"));
    EXPECT_EQ(coordinator.phase(), Phase::scanning);
    EXPECT_TRUE(logHas("attempt (start): scanning"));
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(readSeconds, 2.5);

    // The first look ends here and is logged as a whole: frames were read, but none held a face.
    run(2500);
    EXPECT_TRUE(logHas("  frames=6 faces=0 embeddings=0 camera=allowed"));
    EXPECT_TRUE(logHas("  no face seen"));
    // Polls are timed from the start of a look, not its end: 2500 + 900 = 3400 ms is still too
    // early, and the next 100 ms reach 3500.
    run(900);
    EXPECT_EQ(reads, 1);
    run(100);
    EXPECT_EQ(reads, 2);
    EXPECT_TRUE(logHas("attempt (poll): scanning"));
    run(3500);
    EXPECT_EQ(reads, 3);
    run(3500);
    EXPECT_EQ(reads, 4);
}

TEST_F(UnlockCoordinatorTest, WithoutAnyOneOfSettingFacePasswordItStandsDown)
{
    const struct
    {
        const char *what;
        bool enabled;
        bool face;
        bool password;
        const char *locked;
    } cases[] = {
        {"face unlock off", false, true, true, "screen LOCKED  (faceUnlock=false enrolled=true hasPassword=true)"},
        {"no face", true, false, true, "screen LOCKED  (faceUnlock=true enrolled=false hasPassword=true)"},
        {"no password", true, true, false, "screen LOCKED  (faceUnlock=true enrolled=true hasPassword=false)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Settings::shared().setFaceUnlockEnabled(c.enabled);
        // The vaults outlive the coordinator's reset, so what the case before enrolled is cleared
        // first.
        FaceVault::shared().forget();
        PasswordVault::shared().setHasPassword(false);
        // enrol stores a face in any case and the password only when asked. The case with a
        // password but no face is therefore made by enrolling both and forgetting the face
        // afterwards.
        if (c.face || c.password)
            enrol(c.password);
        if (!c.face)
            FaceVault::shared().forget();
        // A new coordinator per case, made once the setting and vaults are in place, so that
        // nothing it remembers from the case before plays a part.
        UnlockCoordinator::resetSharedForTesting();
        UnlockCoordinator &coordinator = started();
        lock->setLocked(true);
        EXPECT_TRUE(logHas(c.locked));
        EXPECT_TRUE(logHas("  not configured — standing down"));
        EXPECT_EQ(coordinator.phase(), Phase::idle);
        EXPECT_FALSE(coordinator.isPolling());
        EXPECT_EQ(reads, 0);
        // Ends the lock period, so that the next case's setLocked(true) is a change again.
        lock->setLocked(false);
    }
}

TEST_F(UnlockCoordinatorTest, ALockBeforeTheVaultsHaveLoadedScansOnceTheyHave)
{
    enrol();
    // Fresh vaults, as at launch: their loads have not reached the main thread yet.
    FaceVault::resetSharedForTesting();
    PasswordVault::resetSharedForTesting();
    UnlockCoordinator &coordinator = started();
    queued = {emptyChair()};
    lock->setLocked(true);
    // The lock finds both vaults empty although enrol has stored a face and a password: only
    // loading makes them known.
    EXPECT_TRUE(logHas("screen LOCKED  (faceUnlock=true enrolled=false hasPassword=false)"));
    EXPECT_TRUE(logHas("  not configured — standing down"));
    EXPECT_EQ(reads, 0);
    // Waiting lets the loads reach the main thread. Their arrival alone must start the scan, since
    // there is no second lock and no virtual time is run here.
    ASSERT_TRUE(waitUntil([] { return FaceVault::shared().isLoaded() && PasswordVault::shared().isLoaded(); }));
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(logHas("attempt (start): scanning"));
    EXPECT_EQ(coordinator.phase(), Phase::scanning);
    EXPECT_TRUE(coordinator.isPolling());
}

TEST_F(UnlockCoordinatorTest, AMatchingFaceTypesThePasswordAndReturnThenTheSuccessAnimationPlays)
{
    Settings::shared().setRequireDepth(true); // not consulted without spoof detection
    enrol();
    UnlockCoordinator &coordinator = started();
    queued = {you()};
    lock->setLocked(true);
    // The look ends at 2500 ms, and matching, checking the password and the Shift wake all follow
    // at that same moment. The password itself comes only after a further wait, covered by the
    // next run.
    run(2500);
    EXPECT_TRUE(logHas("  match=true [shape 0.0000/0.180 · look 0.0000/0.064]"));
    EXPECT_TRUE(logHas("  recognised — validating password"));
    EXPECT_EQ(coordinator.phase(), Phase::unlocking);
    EXPECT_TRUE(logHas("  submitting password (attempt 1/3) accessibilityTrusted=true"));
    ASSERT_EQ(keys->pressed.size(), 1u) << "the Shift wake";
    EXPECT_EQ(keys->pressed.front().stroke.keycode, 50u);

    run(600);
    EXPECT_EQ(typedText(), QStringLiteral("correct horse\n"));
    // The session unlocks before the coordinator's own check is due, so the unlock signal starts
    // the animation.
    lock->setLocked(false);
    EXPECT_TRUE(logHas("screen UNLOCKED"));
    EXPECT_TRUE(logHas("  showing success animation"));
    EXPECT_EQ(coordinator.phase(), Phase::success);
    EXPECT_EQ(coordinator.successBeat(), Beat::scanning);
    run(1000);
    EXPECT_EQ(coordinator.successBeat(), Beat::recognised);
    // The check now finds the session unlocked and logs the success, but must not start the
    // animation a second time, hence the count of 1 below.
    run(400);
    EXPECT_TRUE(logHas("  UNLOCKED — success")) << "the check 1.4 s after typing";
    EXPECT_EQ(count("  showing success animation"), 1);
    // Since the unlock 1000 + 400 + 1700 = 3100 ms have passed and the animation still holds the
    // phase; the next 100 ms end it, at 3.2 s.
    run(1700);
    EXPECT_EQ(coordinator.phase(), Phase::success);
    run(100);
    EXPECT_EQ(coordinator.phase(), Phase::idle);
    EXPECT_FALSE(coordinator.isPolling());

    // The password must not reach the log in any line, so the whole log is searched for a part of
    // it.
    for (const QString &line : log())
        EXPECT_FALSE(line.contains(QLatin1String("horse"))) << line.toStdString();
}

TEST_F(UnlockCoordinatorTest, ThreeSubmissionsThatDoNotTakeEndInFailedThenTheCapStopsThePoll)
{
    enrol();
    UnlockCoordinator &coordinator = started();
    // One matching look more than the cap allows, so that it is not a lack of looks that ends the
    // tries.
    queued = {you(), you(), you(), you()};
    lock->setLocked(true);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        // The lock screen is given its time to answer before a typing counts as not taken.
        const auto notTaken = [&] { return count("  STILL LOCKED after typing — injection did not take"); };
        // Moves on in steps of 100 ms until this attempt's line appears, since the wait for the
        // lock screen sets its time. The bound ends the loop if the line never comes, and the
        // assertion after it then fails.
        for (qint64 waited = 0; notTaken() < attempt && waited < 4 * UnlockCoordinator::kLockerAnswerMs; waited += 100)
            run(100);
        ASSERT_EQ(notTaken(), attempt);
        // The first two failures go back to scanning for another look; the third uses up the cap
        // and shows as failed.
        EXPECT_EQ(coordinator.phase(), attempt < 3 ? Phase::scanning : Phase::failed);
    }
    EXPECT_EQ(count("  submitting password (attempt "), 3);
    EXPECT_TRUE(logHas("  submitting password (attempt 3/3) accessibilityTrusted=true"));
    // Polling does not end with the third failure itself: the next poll finds the cap reached and
    // stops.
    run(3500);
    EXPECT_TRUE(logHas("attempt cap reached — stopping"));
    EXPECT_EQ(coordinator.phase(), Phase::failed);
    EXPECT_FALSE(coordinator.isPolling());
}

TEST_F(UnlockCoordinatorTest, TypedMeansTheLockScreenAnsweredASlowOneIsWaitedForAndNeverARefusedLook)
{
    // Each a lock of its own: the lock screen lets the session go `answersAfterMs` after the
    // typing (never: it kept the password). The coordinator waits for that, starts no look
    // meanwhile, and a slow or silent lock screen spends no try.
    const struct
    {
        const char *what;
        std::optional<qint64> answersAfterMs;
    } cases[] = {
        {"at once", 200},
        {"after 2.5 s, a busy i3lock", 2500},
        {"after 9 s", 9000},
        {"never", std::nullopt},
    };
    enrol();
    UnlockCoordinator &coordinator = started();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const bool unlocks = c.answersAfterMs.has_value();
        // Counts taken before the lock, because reads and log run on through all four cases.
        const int readsBefore = reads;
        const int successesBefore = count("  UNLOCKED — success");
        const int animationsBefore = count("  showing success animation");
        // typedText is built from the pressed keys, so those of the lock before must go.
        keys->pressed.clear();
        queued = {you(), you()};
        lock->setLocked(true);
        // 2500 ms for the look and 600 ms for the wake and typing.
        run(2500 + 600);
        ASSERT_EQ(typedText(), QStringLiteral("correct horse\n"));
        // The silent case is watched until 2 s past the longest wait, by which time the
        // coordinator must have given up.
        const qint64 waitMs = c.answersAfterMs.value_or(UnlockCoordinator::kLockerAnswerMs + 2000);
        for (qint64 waited = 0; waited < waitMs; waited += 100)
            run(100);
        // In the 9 s case, 3100 + 9000 = 12100 ms have passed since the lock. Polls due at 3500,
        // 7000 and 10500 ms fall within that time and must all have held back.
        EXPECT_EQ(reads - readsBefore, 1) << "no look while the lock screen checks the password";
        // Counted over the whole test, not per case, so the case that never unlocks has to stay
        // last: its line would break the expected 0 of any case after it.
        EXPECT_EQ(count("  STILL LOCKED after typing — injection did not take"), unlocks ? 0 : 1);
        if (unlocks)
            lock->setLocked(false);
        // Gives the check after the typing time to see the unlock before its success line is
        // counted.
        run(UnlockCoordinator::kTypingSettleMs);
        EXPECT_EQ(count("  UNLOCKED — success") - successesBefore, unlocks ? 1 : 0);
        EXPECT_EQ(count("  showing success animation") - animationsBefore, unlocks ? 1 : 0);
        EXPECT_EQ(coordinator.refusedLooks(), 0) << "a slow or silent lock screen is no refused look";
        // Each lock starts its count afresh, so this stays 1 in every case.
        EXPECT_EQ(coordinator.attemptsThisSession(), 1);
    }
    // After a typing that never took, the poll looks again.
    run(3500);
    // The four locks read one look each, so a fifth read can only come from the poll.
    EXPECT_GE(reads, 5);
}

TEST_F(UnlockCoordinatorTest, WithSpoofDetectionAStillFaceIsASpoofAndAnUndecidedOneNeedsDepth)
{
    Settings::shared().setSpoofDetection(true);
    enrol();
    UnlockCoordinator &coordinator = started();
    // 24 identical readings over 1.5 s, 15 a second: too still to be a face.
    FaceCheck::Readings still;
    for (int i = 0; i < 24; ++i) {
        FaceCheck::Readings one = you(1);
        // Whole milliseconds at fifteen a second: 0, 66, 133, 200 and so on, up to 1533 for the
        // last reading.
        one.first().timestamp = one.first().timestamp.addMSecs(i * 1000 / 15);
        still << one.first();
    }
    queued = {still};
    lock->setLocked(true);
    run(2500);
    EXPECT_TRUE(logHas(
        "  liveness spoof(\"too still to be a real face\") · 3D NOT measured solidity 0.00 (depth "
        "0.00000 / floor 0.00000) parallax 0.0000 motion 0.00000 · step 0.00 (jumps 0, gaps 0, glitches left out 0, "
        "eyes closed 0 times)"));
    // The spoofed phase is over before run returns, as the line below shows, so it can only be
    // found among the recorded phases.
    EXPECT_TRUE(phases.contains(Phase::spoofed));
    EXPECT_EQ(coordinator.phase(), Phase::scanning);
    EXPECT_TRUE(keys->pressed.empty());
}

TEST_F(UnlockCoordinatorTest, AnUndecidedLookNeverTypesWhateverTheSwitches)
{
    // The owner blinking, matching in shape and appearance, in looks the checks cannot judge.
    FaceCheck::Readings slow = swaying(blinking(24));
    for (qsizetype i = 0; i < slow.size(); ++i)
        slow[i].timestamp = slow[0].timestamp.addMSecs(i * 100);
    FaceCheck::Readings unseen = swaying(blinking(24));
    // Without embeddings the faces still match in shape, which alone must not be enough to unlock.
    for (FaceRecogniser::Reading &reading : unseen)
        reading.embedding.reset();
    const struct
    {
        const char *what;
        bool spoofDetection;
        bool requireDepth;
        FaceCheck::Readings look;
        const char *why;
    } cases[] = {
        {"a look too short to judge, 3D required", true, true, blinking(6),
            "  undecided: too short a look to judge — not unlocking"},
        {"a look too short to judge, 3D not required", true, false, blinking(6),
            "  undecided: too short a look to judge — not unlocking"},
        {"a look read too slowly, 3D not required", true, false, slow,
            "  undecided: the camera gave too few frames a second to tell a face from photos — not unlocking"},
        {"no matching appearance, 3D not required", true, false, unseen,
            "  undecided: 0 of 2 frames with a matching appearance — not unlocking"},
        {"no matching appearance, photos not rejected", false, false, unseen,
            "  undecided: 0 of 2 frames with a matching appearance — not unlocking"},
    };
    enrol();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Settings::shared().setSpoofDetection(c.spoofDetection);
        Settings::shared().setRequireDepth(c.requireDepth);
        // A new coordinator for each case, so that no blink seen or try spent in one counts in the
        // next.
        UnlockCoordinator::resetSharedForTesting();
        started();
        // The text holds a dash outside ASCII, so it is decoded as UTF-8 to compare equal to the
        // log.
        const QString why = QString::fromUtf8(c.why);
        // Some cases expect the same line, so each must add exactly one to the count before it.
        const int before = count(why);
        queued = {c.look};
        lock->setLocked(true);
        run(2500);
        EXPECT_EQ(count(why), before + 1);
        EXPECT_EQ(count("  recognised — validating password"), 0);
        // Not even the Shift wake may be pressed for a look that was left undecided.
        EXPECT_TRUE(keys->pressed.empty());
        lock->setLocked(false);
    }
}

TEST_F(UnlockCoordinatorTest, WithSpoofDetectionOnlyABlinkOfTheMatchingFaceLetsItTypeAndNeverAppearanceAlone)
{
    Settings::shared().setSpoofDetection(true);
    Settings::shared().setRequireDepth(false);
    enrol();
    started();
    // A face that never blinks, as a picture held to the camera; then one without appearances;
    // then a stranger who blinks, whose look must not count for the owner's next one; then
    // the owner, whose blink in a look before counts.
    FaceCheck::Readings shapeOnly = blinking(6);
    // These looks have only six readings, yet the log names the missing appearance and not the
    // short look, so appearance is judged first.
    for (FaceRecogniser::Reading &reading : shapeOnly)
        reading.embedding.reset();
    FaceCheck::Readings strangerBlinking = stranger();
    // One reading with the eyes nearly shut makes the stranger's look a blink.
    strangerBlinking[3].signature->eyeAspect = 0.1;
    queued = {swaying(you(24)), shapeOnly, strangerBlinking, swaying(you(24)), swaying(blinking(24)),
        swaying(you(24))};
    lock->setLocked(true);
    run(2500);
    EXPECT_TRUE(logHas("  no blink seen yet (a photo cannot blink) — not unlocking"));
    // Looks start every 3500 ms and end 2500 ms later, so each further run of 3500 ends exactly
    // one more look: the second at 6000 ms, the fourth at 13000.
    run(3500);
    EXPECT_TRUE(logHas("  undecided: 0 of 2 frames with a matching appearance — not unlocking"));
    run(3500 * 2);
    // The first and fourth looks, both of the owner with open eyes. Had the stranger's blink in
    // the third been kept, the fourth would have typed instead.
    EXPECT_EQ(count("  no blink seen yet (a photo cannot blink) — not unlocking"), 2)
        << "the stranger's blink does not count for the owner";
    EXPECT_TRUE(keys->pressed.empty());
    // Ends the fifth look at 16500 ms, in which the owner does blink.
    run(3500);
    EXPECT_EQ(count("  submitting password (attempt 1/3)"), 1);
}

TEST_F(UnlockCoordinatorTest, ALookReadTooSlowlyIsLeftUndecidedAndTheLogSaysWhy)
{
    Settings::shared().setSpoofDetection(true);
    Settings::shared().setRequireDepth(false);
    enrol();
    started();
    // The owner blinking, 24 readings ten a second; the same fifteen a second unlocks.
    FaceCheck::Readings slow = blinking(24), paced = blinking(24);
    for (qsizetype i = 0; i < slow.size(); ++i) {
        slow[i].timestamp = slow[0].timestamp.addMSecs(i * 100);
        paced[i].timestamp = paced[0].timestamp.addMSecs(i * 1000 / 15);
        // Both looks get the same signatures, moved slightly in every second reading so that they
        // are not still. Only the pace is left to explain why one is refused and the other
        // unlocks.
        slow[i].signature = paced[i].signature = FaceFixtures::shifted(*slow[i].signature, 0.01 * (i % 2));
    }
    queued = {slow, paced};
    lock->setLocked(true);
    run(2500);
    EXPECT_EQ(
        count("  liveness undecided(\"the camera gave too few frames a second to tell a face from photos\") · "), 1);
    EXPECT_TRUE(
        logHas("  undecided: the camera gave too few frames a second to tell a face from photos — not unlocking"));
    // Too few frames is no proof of a picture, so the look is left undecided and not called a
    // spoof.
    EXPECT_FALSE(phases.contains(Phase::spoofed));
    EXPECT_TRUE(keys->pressed.empty());
    // The second look, the one at fifteen a second, starts at 3500 ms and ends at 6000.
    run(3500);
    EXPECT_EQ(count("  submitting password (attempt 1/3)"), 1) << "judged live at fifteen a second";
}

TEST_F(UnlockCoordinatorTest, FiveLooksThatSawAFaceAndDidNotUnlockStandFaceUnlockDownUntilThePasswordIsTyped)
{
    Settings::shared().setSpoofDetection(true);
    Settings::shared().setRequireDepth(false);
    enrol();
    UnlockCoordinator &coordinator = started();
    const FaceCheck::Readings owner = swaying(blinking(24));
    FaceCheck::Readings still = you(24);
    // An empty chair and a look too short to judge are no try; a stranger, a still picture and
    // a look without a matching appearance are.
    FaceCheck::Readings unseen = owner;
    for (FaceRecogniser::Reading &reading : unseen)
        reading.embedding.reset();
    // Tries spent after each look: 0, 1, 2, 2, 3, 3, 4, 5. The eighth look reaches five, so the
    // owner's, which would unlock, stays unread.
    queued = {emptyChair(), stranger(), still, blinking(6), unseen, blinking(6), stranger(), still, owner};
    lock->setLocked(true);
    ASSERT_TRUE(waitUntil([&] {
        run(100);
        return logHas(QStringLiteral("  ") + QLatin1String(UnlockCoordinator::kStandsDown));
    }));
    EXPECT_EQ(count("  frames="), 8);
    // The two short looks come after two and three tries, and each line shows that the number did
    // not move.
    EXPECT_EQ(count("  not judged, so no try (2 of 5 spent)"), 1);
    EXPECT_EQ(count("  not judged, so no try (3 of 5 spent)"), 1);
    EXPECT_EQ(coordinator.refusedLooks(), 5);
    EXPECT_EQ(coordinator.phase(), Phase::failed);
    EXPECT_FALSE(coordinator.isPolling());
    run(3500 * 3);
    EXPECT_EQ(reads, 8) << "the owner's look is never read in this lock";

    // A wake does not start it again.
    lock->wake();
    EXPECT_TRUE(logHas(QLatin1String(UnlockCoordinator::kStandsDown)));
    EXPECT_FALSE(coordinator.isPolling());
    EXPECT_EQ(reads, 8);
    EXPECT_TRUE(keys->pressed.empty());

    // The password typed by hand unlocks; at the next lock the owner's look unlocks, and a
    // fifth look may still do so.
    lock->setLocked(false);
    // Replaces what is left in the queue, including the owner's unread look. Four strangers spend
    // four of the five tries, so the fifth look is still judged.
    queued = {stranger(), stranger(), stranger(), stranger(), owner};
    lock->setLocked(true);
    EXPECT_EQ(coordinator.refusedLooks(), 0);
    ASSERT_TRUE(waitUntil([&] {
        run(100);
        return count("  submitting password (attempt 1/3)") == 1;
    }));
    // The 8 reads of the first lock and 5 of this one.
    EXPECT_EQ(reads, 13);
    EXPECT_EQ(count(QStringLiteral("  ") + QLatin1String(UnlockCoordinator::kStandsDown)), 1);
}

TEST_F(UnlockCoordinatorTest, LooksThatCouldNotBeJudgedSpendNoTryButTwoMinutesOfThemStandFaceUnlockDown)
{
    Settings::shared().setSpoofDetection(true);
    Settings::shared().setRequireDepth(true);
    enrol();
    UnlockCoordinator &coordinator = started();
    const QString unjudged = QStringLiteral("  ") + QLatin1String(UnlockCoordinator::kStandsDownUnjudged);
    // Moves virtual time on by 500 ms per check, so a stand-down is seen at most that much late.
    const auto lookUntil = [&](const std::function<bool()> &done) {
        return waitUntil([&] {
            run(500);
            return done();
        });
    };
    // Short looks, with a stranger (a try) a minute in and empty chairs (neither) among them:
    // the two minutes count from the first short look after the stranger.
    for (int i = 0; i < 60; ++i)
        queued.push_back(i == 10 ? stranger() : i % 7 == 3 ? emptyChair() : blinking(6));
    lock->setLocked(true);
    const qint64 lockedMs = scheduler->nowMs();
    // Also ends when polling stops for another reason, so that the next line can report the
    // missing one at once.
    ASSERT_TRUE(lookUntil([&] { return logHas(unjudged) || !coordinator.isPolling(); }));
    const qint64 stoodDownMs = scheduler->nowMs();
    EXPECT_TRUE(logHas(unjudged));
    EXPECT_EQ(coordinator.refusedLooks(), 1) << "only the stranger was a try";
    EXPECT_EQ(coordinator.phase(), Phase::failed);
    EXPECT_FALSE(logHas(QLatin1String(UnlockCoordinator::kStandsDown)));
    // The stranger's look was the eleventh, a poll every 3.5 s.
    const qint64 afterStrangerMs = lockedMs + 11 * UnlockCoordinator::kPollIntervalMs;
    EXPECT_GE(stoodDownMs - afterStrangerMs, UnlockCoordinator::kMostUnjudgedMs);
    // The stand-down comes with a look and not at the exact moment, and an empty chair may fall on
    // it, so a few polls of delay are allowed.
    EXPECT_LE(stoodDownMs - afterStrangerMs, UnlockCoordinator::kMostUnjudgedMs + 3 * UnlockCoordinator::kPollIntervalMs);
    const int readsThen = reads;
    run(3500 * 3);
    EXPECT_EQ(reads, readsThen);
    lock->wake();
    EXPECT_FALSE(coordinator.isPolling());
    EXPECT_TRUE(keys->pressed.empty());

    // The next lock starts afresh: the owner's judged look unlocks.
    lock->setLocked(false);
    // The short look comes first to show that the earlier two minutes are forgotten: it must not
    // stand face unlock down again.
    queued = {blinking(6), swaying(blinking(24))};
    Settings::shared().setRequireDepth(false);
    lock->setLocked(true);
    ASSERT_TRUE(lookUntil([&] { return count("  submitting password (attempt 1/3)") == 1; }));
}

TEST_F(UnlockCoordinatorTest, UnlockedByHandDuringTheWakeWaitTypesNothing)
{
    enrol();
    UnlockCoordinator &coordinator = started();
    queued = {you()};
    lock->setLocked(true);
    run(2500);
    ASSERT_EQ(coordinator.phase(), Phase::unlocking);
    // Halfway through the 600 ms between the recognised look and the typing, so the session is
    // unlocked with the wake sent and the password still to come.
    run(300);
    lock->setLocked(false);
    run(300);
    EXPECT_TRUE(logHas("  unlocked before typing"));
    EXPECT_EQ(typedText(), QString()) << "only the Shift wake";
    EXPECT_EQ(coordinator.phase(), Phase::idle);
}

TEST_F(UnlockCoordinatorTest, AnAttemptOfAnEarlierLockPeriodEndsSilentlyAndTypesNothing)
{
    enrol();
    started();
    queued = {you(), you()};
    lock->setLocked(true);
    // The first look would end at 2500 ms. The unlock at 1000 and the new lock at 1500 leave its
    // result to arrive in a lock period it does not belong to.
    run(1000);
    lock->setLocked(false);
    run(500);
    lock->setLocked(true);
    EXPECT_EQ(count("attempt (start): scanning"), 2) << "the unlock freed the next lock's attempt";
    // Now at 2500 ms, when the first look's frames are due; they must be dropped without a log
    // line.
    run(1000);
    EXPECT_EQ(count("  frames="), 0) << "the first attempt's frames belong to the earlier lock";
    // The second look started at 1500 ms and so ends at 4000.
    run(1500);
    EXPECT_EQ(count("  frames="), 1);
    run(600);
    EXPECT_EQ(typedText(), QStringLiteral("correct horse\n")) << "typed once, by the current attempt";
}

TEST_F(UnlockCoordinatorTest, WithoutALockerHoldingTheKeyboardNothingIsTypedUntilTheNextRealLock)
{
    enrol();
    UnlockCoordinator &coordinator = started();
    queued = {you(), you(), you()};
    lock->setLocked(true);
    // Set after the lock, since a new lock takes the keyboard again: the second lock below presses
    // its wake without this being put back.
    lock->keyboardHeld = false; // a locker on another terminal, or none at all
    run(2500);
    EXPECT_TRUE(logHas("  no lock screen holds the keyboard — not typing"));
    EXPECT_EQ(coordinator.phase(), Phase::failed);
    // One look spends all three tries, because further looks cannot help while nothing receives
    // the keys.
    EXPECT_EQ(coordinator.attemptsThisSession(), 3);
    EXPECT_TRUE(keys->pressed.empty());

    // A wake resumes polling, but the cap holds until a real lock.
    lock->wake();
    EXPECT_TRUE(logHas("screens woke (locked=true)"));
    EXPECT_TRUE(logHas("attempt cap reached — stopping"));
    EXPECT_EQ(reads, 1);

    // The locker lets go of the keyboard between the wake and the typing.
    lock->setLocked(false);
    lock->setLocked(true);
    EXPECT_EQ(coordinator.attemptsThisSession(), 0);
    run(2500);
    ASSERT_EQ(keys->pressed.size(), 1u) << "the wake";
    lock->keyboardHeld = false;
    run(600);
    // The keyboard is checked again right before typing, not only before the wake.
    EXPECT_EQ(count("  no lock screen holds the keyboard — not typing"), 2);
    EXPECT_EQ(keys->pressed.size(), 1u) << "nothing typed";
}

TEST_F(UnlockCoordinatorTest, APasswordTheKeyboardCannotTypeIsNotTypedAtAll)
{
    // The password has an h in the middle, so typing key by key would send "correct " before
    // failing. All of it has to be checked before the first key.
    keys->keymap.erase('h');
    enrol();
    UnlockCoordinator &coordinator = started();
    queued = {you()};
    lock->setLocked(true);
    run(3100);
    EXPECT_TRUE(logHas("  password cannot be typed with this keyboard layout — not typing"));
    EXPECT_EQ(typedText(), QString()) << "not even Return";
    EXPECT_EQ(coordinator.phase(), Phase::failed);
    // Another look would meet the same layout, so the whole cap is spent at once.
    EXPECT_EQ(coordinator.attemptsThisSession(), 3);
}

TEST_F(UnlockCoordinatorTest, AStoredPasswordTheAccountRefusesStopsTheLockPeriodAMissingOneOnlyThisAttempt)
{
    enrol();
    UnlockCoordinator &coordinator = started();
    queued = {you(), you(), you()};
    // Removed behind the vault's back: it still counts a password as present, so the lock starts
    // an attempt and the lack shows only when the password is needed.
    LocalStore::remove(QStringLiteral("login-password"));
    lock->setLocked(true);
    run(2500);
    EXPECT_TRUE(logHas("  no stored password — aborting"));
    EXPECT_EQ(coordinator.phase(), Phase::failed);
    // A missing password may come back, so polling goes on and the next look tries again.
    EXPECT_TRUE(coordinator.isPolling());

    ASSERT_TRUE(LocalStore::writeSecret(QByteArray("an old password"), QStringLiteral("login-password")));
    // Reaches the poll at 3500 ms; the run after it takes that look to its end.
    run(1000);
    run(2500);
    EXPECT_TRUE(logHas("  stored password no longer valid — aborting, not injecting"));
    EXPECT_EQ(coordinator.phase(), Phase::failed);
    // A password the account refuses would be refused again at every look, so polling stops, and
    // it is never typed.
    EXPECT_FALSE(coordinator.isPolling());
    EXPECT_TRUE(keys->pressed.empty());
}

TEST_F(UnlockCoordinatorTest, ThePreviewPlaysOnlyWhileIdleAndALockCutsItShort)
{
    enrol();
    UnlockCoordinator &coordinator = started();
    coordinator.previewSuccess();
    EXPECT_EQ(coordinator.phase(), Phase::success);
    EXPECT_EQ(coordinator.successBeat(), Beat::scanning);
    coordinator.previewSuccess(); // not idle: nothing
    run(1000);
    EXPECT_EQ(coordinator.successBeat(), Beat::recognised);
    queued = {emptyChair()};
    lock->setLocked(true);
    // The preview began 1000 ms before the lock, so its 3.2 s are over here. The look that began
    // with the lock still has 300 ms to go, so the phase must still be its own.
    run(2200);
    EXPECT_EQ(coordinator.phase(), Phase::scanning) << "the animation's end leaves the new phase alone";
}

} // namespace
