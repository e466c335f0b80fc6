// The presence lock on virtual time with a fake session lock and idle source and a scripted
// camera: when it looks, and when it locks.
#include "FaceUnlockFixture.h"

#include "services/PresenceMonitor.h"

namespace {

using State = PresenceMonitor::State;

class PresenceMonitorTest : public FaceUnlockTest
{
public:
    PresenceMonitorTest()
    {
        Settings &settings = Settings::shared();
        settings.setPresenceLock(true);
        settings.setSpoofDetection(false);
        lock->idle = 100;
        lock->lockLocks = false; // the test unlocks nothing; it counts the requests
        PresenceMonitor::resetSharedForTesting();
    }
    ~PresenceMonitorTest() override { PresenceMonitor::resetSharedForTesting(); }

    static constexpr qint64 kCheckIntervalMs = 6000;

    // Checks start at the 2 s ticks, 6 s apart, and read for 2.5 s: the time from the
    // monitor's creation to the end of its nth check.
    static qint64 runChecksMs(int n) { return 2000 + (n - 1) * kCheckIntervalMs + kReadMs; }
    void runChecks(int n) { run(runChecksMs(n)); }
};

TEST_F(PresenceMonitorTest, WithNoFaceEnrolledTheCameraIsNeverUsed)
{
    PresenceMonitor &monitor = PresenceMonitor::shared();
    run(20000);
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(monitor.state(), State::idle);
}

TEST_F(PresenceMonitorTest, MissesAddUpToALock)
{
    const struct
    {
        const char *what;
        int misses;
        std::vector<FaceCheck::Readings> checks;
        int lockedAtCheck; // 0: never
    } cases[] = {
        {"two empty chairs", 2, {emptyChair(), emptyChair()}, 2},
        {"a stranger counts twice", 2, {stranger()}, 1},
        {"one miss when the setting is 1", 1, {emptyChair()}, 1},
        {"a setting of 0 counts as 1", 0, {emptyChair()}, 1},
        {"an empty chair then a stranger make 3", 3, {emptyChair(), stranger()}, 2},
        {"a recognition in between starts afresh", 2, {emptyChair(), you(), emptyChair()}, 0},
    };
    enrol();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Settings::shared().setPresenceMisses(c.misses);
        PresenceMonitor::resetSharedForTesting();
        lock->lockCalls = 0;
        queued.assign(c.checks.begin(), c.checks.end());
        PresenceMonitor &monitor = PresenceMonitor::shared();
        for (int check = 1; check <= int(c.checks.size()); ++check) {
            run(check == 1 ? runChecksMs(1) : kCheckIntervalMs);
            EXPECT_EQ(lock->lockCalls, c.lockedAtCheck && check >= c.lockedAtCheck ? 1 : 0) << "check " << check;
            if (check == c.lockedAtCheck) {
                EXPECT_EQ(monitor.state(), State::idle);
            }
        }
    }
}

TEST_F(PresenceMonitorTest, AnActiveUserStopsTheChecksAndClearsTheCount)
{
    enrol();
    PresenceMonitor &monitor = PresenceMonitor::shared();
    queued = {stranger()};
    Settings::shared().setPresenceMisses(3);
    runChecks(1);
    EXPECT_EQ(monitor.state(), State::stranger);
    lock->idle = 3;
    run(2000);
    EXPECT_EQ(monitor.state(), State::idle);
    lock->idle = 100;
    queued = {emptyChair()};
    run(6000);
    EXPECT_EQ(monitor.state(), State::away);
    EXPECT_EQ(lock->lockCalls, 0) << "1 miss since the input, not 3";

    lock->idle = std::nullopt; // unreadable idle time counts as a user at the keyboard
    const int before = reads;
    run(12000);
    EXPECT_EQ(reads, before);
    EXPECT_EQ(monitor.state(), State::idle);
}

TEST_F(PresenceMonitorTest, NobodyRecognisedForLongerThanTheTimeoutStandsDownUntilInput)
{
    enrol();
    Settings::shared().setPresenceMisses(100);
    Debug::setEnabledForTesting(true);
    PresenceMonitor &monitor = PresenceMonitor::shared();
    for (int i = 0; i < 10; ++i)
        queued.push_back(emptyChair());
    // Misses end at 4.5, 10.5 … 34.5 s (30 s after the first: not more), then 40.5 s.
    runChecks(7);
    EXPECT_EQ(monitor.state(), State::givenUp);
    EXPECT_TRUE(log().contains(QStringLiteral("Quillbeam: presence: nobody recognised for 30s — standing down")));
    EXPECT_EQ(reads, 7);
    run(30000);
    EXPECT_EQ(reads, 7);
    EXPECT_EQ(lock->lockCalls, 0);

    lock->idle = 0;
    run(2000);
    EXPECT_EQ(monitor.state(), State::idle);
    lock->idle = 100;
    run(2000 + kReadMs);
    EXPECT_EQ(reads, 8);
}

TEST_F(PresenceMonitorTest, ASpoofLocksAtOnceAndPausesChecksUnlessTheUserComesBack)
{
    Settings::shared().setSpoofDetection(true);
    Settings::shared().setPresenceMisses(100);
    Debug::setEnabledForTesting(true);
    enrol();
    FaceCheck::Readings photo;
    // 24 readings 15 a second: enough to judge.
    for (int i = 0; i < 24; ++i) {
        FaceRecogniser::Reading reading = you(1).first();
        reading.timestamp = reading.timestamp.addMSecs(i * 1000 / 15);
        photo << reading;
    }
    queued = {photo, photo};
    PresenceMonitor &monitor = PresenceMonitor::shared();
    runChecks(1);
    EXPECT_EQ(monitor.state(), State::spoofed);
    EXPECT_EQ(lock->lockCalls, 1);
    EXPECT_TRUE(log().contains(QStringLiteral("Quillbeam: presence: spoof rejected (0.0)")));
    run(29000);
    EXPECT_EQ(reads, 1) << "paused for spoofLockSeconds";
    run(3000);
    EXPECT_EQ(reads, 2);
    run(2000);
    EXPECT_EQ(lock->lockCalls, 2);

    // Input clears the pause; without spoof detection the photograph passes as the user.
    lock->idle = 0;
    run(2000);
    lock->idle = 100;
    Settings::shared().setSpoofDetection(false);
    queued = {photo};
    run(2000 + kReadMs);
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(monitor.state(), State::recognised);
    EXPECT_EQ(lock->lockCalls, 2);
}

TEST_F(PresenceMonitorTest, APictureTurnedBeforeTheCameraIsNotYouAndAHeadTurningIs)
{
    Settings::shared().setSpoofDetection(true);
    Settings::shared().setPresenceMisses(100);
    enrol();
    // 24 readings of the frames, 15 a second; the last is the enrolled face, which the match
    // compares.
    const auto seen = [](const std::vector<FaceSignature::Landmarks> &frames) {
        FaceCheck::Readings list = you(int(frames.size()));
        for (size_t i = 0; i < frames.size(); ++i) {
            list[qsizetype(i)].landmarks = FaceLandmarkFrame::make(frames[i]);
            if (i + 1 < frames.size())
                list[qsizetype(i)].signature = FaceSignature::make(frames[i]);
        }
        return list;
    };
    const FaceCheck::Readings head = seen(FaceFixtures::headTurning(24));
    const FaceCheck::Readings picture = seen(FaceFixtures::pictureTilted(24));
    ASSERT_EQ(FaceCheck::liveness(picture).call.reason, FaceLiveness::kFlat) << "refused for its depth, not stillness";
    queued = {head, picture};
    PresenceMonitor &monitor = PresenceMonitor::shared();
    runChecks(1);
    EXPECT_EQ(monitor.state(), State::recognised);
    EXPECT_EQ(lock->lockCalls, 0);
    run(kCheckIntervalMs);
    EXPECT_EQ(monitor.state(), State::spoofed);
    EXPECT_EQ(lock->lockCalls, 1);
}

TEST_F(PresenceMonitorTest, PicturesSwappedBeforeTheCameraCountAsSomeoneElse)
{
    // Two prints of the owner in two poses, in turn every three readings: each matches, but the
    // face jumps between them as no head does.
    Settings::shared().setSpoofDetection(true);
    Settings::shared().setPresenceMisses(4); // a stranger's look counts two
    Debug::setEnabledForTesting(true);
    enrol();
    FaceCheck::Readings swapped = you(24);
    const FaceSignature::Landmarks poses[]
        = {FaceFixtures::face(), FaceFixtures::turned(FaceFixtures::face(), 0.35, 0.05)};
    for (qsizetype i = 0; i < swapped.size(); ++i)
        swapped[i].landmarks = FaceLandmarkFrame::make(poses[i / 3 % 2]);
    ASSERT_EQ(FaceCheck::liveness(swapped).call.reason, FaceLiveness::kNotOneFace);
    queued = {swapped, swapped};
    PresenceMonitor &monitor = PresenceMonitor::shared();
    runChecks(1);
    EXPECT_EQ(monitor.state(), State::stranger);
    EXPECT_EQ(lock->lockCalls, 0) << "a stranger's miss, not a spoof's lock at once";
    run(kCheckIntervalMs);
    EXPECT_EQ(lock->lockCalls, 1);
    EXPECT_TRUE(log().contains(QStringLiteral("Quillbeam: presence: locking (not you)")))
        << log().join('\n').toStdString();
}

TEST_F(PresenceMonitorTest, ACheckWithoutAnyFrameIsNoMiss)
{
    enrol();
    Settings::shared().setPresenceMisses(1);
    PresenceMonitor &monitor = PresenceMonitor::shared();
    // The camera is busy with a video call: every read comes back empty.
    run(60000);
    EXPECT_GE(reads, 5);
    EXPECT_EQ(lock->lockCalls, 0);
    EXPECT_EQ(monitor.state(), State::idle);
    // A frame without a face still counts.
    queued = {emptyChair()};
    run(6000);
    EXPECT_EQ(lock->lockCalls, 1);
}

TEST_F(PresenceMonitorTest, ACameraThatGivesNoFramesForHalfAMinuteIsSaidOnceUntilFramesComeBack)
{
    enrol();
    PresenceMonitor &monitor = PresenceMonitor::shared();
    // Every read comes back empty; the checks start after the idle time, one every 6 s or so.
    run(20000);
    EXPECT_FALSE(monitor.noFrames()) << "not yet half a minute without frames";
    run(40000);
    EXPECT_TRUE(monitor.noFrames());
    EXPECT_EQ(count("presence: no camera frames for "), 1);
    run(20000);
    EXPECT_EQ(count("presence: no camera frames for "), 1) << "said once";
    // A read may be under way: the next one brings the frames.
    queued = {emptyChair(), emptyChair()};
    run(2 * kCheckIntervalMs);
    EXPECT_FALSE(monitor.noFrames());
    EXPECT_TRUE(logHas("presence: camera frames again"));
}

TEST_F(PresenceMonitorTest, PreviewingOrALockedScreenOrTheSettingOffHoldsTheMonitor)
{
    enrol();
    Settings::shared().setPresenceMisses(3);
    PresenceMonitor &monitor = PresenceMonitor::shared();
    queued = {stranger(), emptyChair()};
    runChecks(1);
    ASSERT_EQ(monitor.state(), State::stranger);
    monitor.setPreviewing(true);
    run(2000);
    EXPECT_EQ(monitor.state(), State::idle);
    monitor.setPreviewing(false);
    run(6000);
    EXPECT_EQ(monitor.state(), State::away);
    EXPECT_EQ(lock->lockCalls, 0) << "the preview cleared the stranger's two misses";

    lock->locked = true;
    const int before = reads;
    run(20000);
    EXPECT_EQ(reads, before);
    EXPECT_EQ(monitor.state(), State::away) << "nothing changes while locked";
    lock->locked = false;
    Settings::shared().setPresenceLock(false);
    run(2000);
    EXPECT_EQ(monitor.state(), State::idle);
    EXPECT_EQ(reads, before);
}

} // namespace
