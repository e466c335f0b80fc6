// The two counted camera sessions on one fake device, on virtual time: when the device opens
// and closes, what retain, release and the timed sequences leave behind, and the permission.
#include "platform/Platform.h"
#include "services/CameraController.h"
#include "services/FaceCheck.h"
#include "services/FaceRecogniser.h"
#include "support/FakeFrameSource.h"
#include "support/FakeWallClock.h"
#include "support/VirtualScheduler.h"

#include <gtest/gtest.h>

namespace {

// Set-up lives in SetUp() and TearDown() rather than in a constructor, so that a table test can
// call them for each case and get new controllers and a new fake. The scheduler and the clock are
// members and keep their time across such a restart.
class CameraSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto fake = std::make_unique<FakeFrameSource>();
        // Borrowed: Platform owns the fake after the install, and the pointer changes with each
        // SetUp().
        source = fake.get();
        Platform::shared().install<FrameSource>(std::move(fake));
    }

    void TearDown() override
    {
        // The shared sessions go before the platform is cleared, while the frame source they may
        // hold open still exists.
        FaceRecogniser::resetSharedForTesting();
        CameraController::resetSharedForTesting();
        Platform::shared().clear();
    }

    // Moves virtual time on in 10 ms steps, a frame every 40 ms, each analysed before the next.
    void play(qint64 ms)
    {
        // Frames fall on multiples of 40 of the scheduler's own time, not of the steps played
        // here: play(100) from time 0 pushes at 0, 40 and 80. Virtual time must be a multiple of
        // 10 on entry, or no step would land on a frame.
        for (qint64 step = 0; step < ms; step += 10) {
            if (scheduler->nowMs() % 40 == 0) {
                source->push(frame, scheduler->nowMs());
                // Analysis is waited for before virtual time moves on, so the number of readings
                // does not depend on how fast the machine is. A failure here returns from play(),
                // not from the calling test.
                ASSERT_TRUE(FaceRecogniser::shared().waitForAnalysisForTesting());
            }
            scheduler->advance(10);
        }
    }

    // Declared before the clock, which takes a pointer to it: members are built in this order and
    // destroyed in reverse.
    ScopedVirtualScheduler scheduler;
    ScopedWallClock clock {QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC), &*scheduler};
    FakeFrameSource *source = nullptr;
    // Too small for the face detector's window: the analysis finds no face at once.
    QImage frame = [] {
        QImage image(QSize(64, 48), QImage::Format_RGB32);
        image.fill(Qt::gray);
        return image;
    }();
};

TEST_F(CameraSessionTest, MirrorStartsOnRetainAndStopsTheDelayAfterTheLastRelease)
{
    CameraController &camera = CameraController::shared();
    camera.retain();
    EXPECT_FALSE(camera.isRunning()) << "the start runs on the next turn of the loop";
    scheduler->runDue();
    EXPECT_TRUE(camera.isRunning());
    EXPECT_EQ(source->opens(), 1);

    camera.release();
    // One millisecond short of the delay and then the last one, so the stop is pinned to exactly
    // kStopDelayMs after the release.
    scheduler->advance(CameraController::kStopDelayMs - 1);
    EXPECT_TRUE(camera.isRunning());
    scheduler->advance(1);
    EXPECT_FALSE(camera.isRunning());
    EXPECT_EQ(source->closes(), 1);
    EXPECT_FALSE(source->isOpen());
}

TEST_F(CameraSessionTest, RetainReleaseRetainWithinTheDelayNeverStops)
{
    CameraController &camera = CameraController::shared();
    int changes = 0;
    QObject::connect(&camera, &CameraController::isRunningChanged, [&] { ++changes; });
    camera.retain();
    scheduler->runDue();
    camera.release();
    // The second retain comes 10 ms before the stop is due. Advancing 5000 ms then passes that
    // moment, so a stop still queued from the release would show.
    scheduler->advance(CameraController::kStopDelayMs - 10);
    camera.retain();
    scheduler->advance(5000);
    EXPECT_TRUE(camera.isRunning());
    // The one change is the start; a stop and quick restart would have made it three.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(source->opens(), 1);
    EXPECT_EQ(source->closes(), 0);
}

TEST_F(CameraSessionTest, TwoRetainsAndOneReleaseKeepTheMirrorRunning)
{
    CameraController &camera = CameraController::shared();
    camera.retain();
    camera.retain();
    scheduler->runDue();
    camera.release();
    scheduler->advance(5000);
    EXPECT_TRUE(camera.isRunning());
    // Clients are counted, not flagged: two retains less one release leave 1.
    EXPECT_EQ(camera.clients(), 1);
}

TEST_F(CameraSessionTest, AReleaseAtZeroStaysZero)
{
    CameraController &camera = CameraController::shared();
    camera.release();
    // The count must not fall below zero: from -1, the next retain would only reach 0 and the
    // session would look unused.
    EXPECT_EQ(camera.clients(), 0);
    scheduler->advance(1000);
    EXPECT_FALSE(camera.isRunning());

    FaceRecogniser &face = FaceRecogniser::shared();
    face.release();
    EXPECT_EQ(face.clients(), 0);
    face.retain();
    EXPECT_EQ(face.clients(), 1);
    scheduler->advance(1000);
    EXPECT_TRUE(face.isRunning()) << "the stop check of the release at zero found a client";
}

// What the permission and the device say, and what the mirror publishes after a retain.
struct AccessCase
{
    const char *name;
    PermissionStatus access;
    // An empty value, as in the first three cases, is the default result; in the "granted" case it
    // lets the device open.
    FrameSource::OpenResult opened;
    bool denied;
    bool running;
    // Counts attempts to open, so it is 1 even where the open fails, and 0 where the permission
    // stops the session before it tries.
    int opens;
    FaceRecogniser::Access faceAccess;
};

TEST_F(CameraSessionTest, PermissionAndDeviceDecideWhatBothSessionsPublish)
{
    // The permission is looked at first, and without a grant the device is not touched. After a
    // grant, a missing or busy device leaves denied false and access allowed; a refused open is
    // the one failure that counts as denied.
    const QList<AccessCase> cases = {
        {"granted", PermissionStatus::granted(), {}, false, true, 1, FaceRecogniser::Access::allowed},
        {"refused by the system", PermissionStatus::denied(QStringLiteral("not in the video group")), {}, true, false,
            0, FaceRecogniser::Access::denied},
        {"no camera", PermissionStatus::notDetermined(QStringLiteral("No camera is connected.")), {}, false, false, 0,
            FaceRecogniser::Access::unknown},
        {"granted, but the device has gone",
            PermissionStatus::granted(), {FrameSource::OpenStatus::noCamera, QStringLiteral("gone")}, false, false, 1,
            FaceRecogniser::Access::allowed},
        {"granted, but the device is held elsewhere",
            PermissionStatus::granted(), {FrameSource::OpenStatus::busy, QStringLiteral("busy")}, false, false, 1,
            FaceRecogniser::Access::allowed},
        {"granted, but opening is refused", PermissionStatus::granted(),
            {FrameSource::OpenStatus::refused, QStringLiteral("EACCES")}, true, false, 1,
            FaceRecogniser::Access::denied},
    };
    for (const AccessCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new fake, so its open count starts from zero.
        TearDown();
        SetUp();
        source->setAccess(c.access);
        source->setOpenResult(c.opened);

        CameraController &camera = CameraController::shared();
        camera.retain();
        scheduler->runDue();
        EXPECT_EQ(camera.denied(), c.denied);
        EXPECT_EQ(camera.isRunning(), c.running);
        EXPECT_EQ(camera.clients(), 1);
        // Checked before the recogniser is retained, since it would open the same device and add
        // to the count.
        EXPECT_EQ(source->opens(), c.opens);
        camera.release();
        // Time for the delayed stop to run, so the mirror no longer holds the device when the
        // recogniser takes its turn.
        scheduler->advance(1000);
        EXPECT_EQ(camera.clients(), 0);

        FaceRecogniser &face = FaceRecogniser::shared();
        face.retain();
        scheduler->runDue();
        EXPECT_EQ(face.access(), c.faceAccess);
        EXPECT_EQ(face.isRunning(), c.running);
        face.release();
        scheduler->advance(1000);
        EXPECT_FALSE(source->isOpen());
    }
}

TEST_F(CameraSessionTest, AccessGrantedLaterClearsDeniedOnTheNextRetain)
{
    source->setAccess(PermissionStatus::denied());
    CameraController &camera = CameraController::shared();
    camera.retain();
    scheduler->runDue();
    ASSERT_TRUE(camera.denied());
    // The denied client still counts and has to be released, so that the next retain is a first
    // one again and looks at the permission afresh.
    camera.release();
    scheduler->advance(1000);

    source->setAccess(PermissionStatus::granted());
    camera.retain();
    scheduler->runDue();
    EXPECT_FALSE(camera.denied());
    EXPECT_TRUE(camera.isRunning());
}

TEST_F(CameraSessionTest, MirrorAndRecogniserTogetherOpenTheDeviceOnce)
{
    CameraController &camera = CameraController::shared();
    FaceRecogniser &face = FaceRecogniser::shared();
    camera.retain();
    face.retain();
    scheduler->runDue();
    ASSERT_TRUE(camera.isRunning());
    ASSERT_TRUE(face.isRunning());
    EXPECT_EQ(source->opens(), 1);

    // One pushed frame must reach both sessions, since they share the one open device.
    source->push(frame);
    EXPECT_FALSE(camera.session().latestFrame().isNull());
    EXPECT_FALSE(face.session().latestFrame().isNull());

    camera.release();
    scheduler->advance(1000);
    EXPECT_FALSE(camera.isRunning());
    EXPECT_TRUE(camera.session().latestFrame().isNull()) << "a stopped session keeps no frame";
    EXPECT_TRUE(source->isOpen()) << "the recogniser still holds the device";
    face.release();
    scheduler->advance(FaceRecogniser::kStopDelayMs);
    EXPECT_FALSE(source->isOpen());
    EXPECT_EQ(source->opens(), 1);
    // The mirror's stop did not close the device; the one close came with the last holder.
    EXPECT_EQ(source->closes(), 1);
}

TEST_F(CameraSessionTest, RecogniserStoppingClearsTheLiveReading)
{
    FaceRecogniser &face = FaceRecogniser::shared();
    face.retain();
    play(100);
    ASSERT_TRUE(face.live().has_value());
    // A frame without a face still gives a reading, with a count of 0 and a quality of -1, so
    // live() having a value does not mean that a face was seen.
    EXPECT_EQ(face.live()->faceCount, 0);
    EXPECT_EQ(face.live()->quality, -1);
    // Frames went in at 0, 40 and 80 ms and the clock now stands at 100, so the last capture is 20
    // ms back.
    EXPECT_EQ(face.live()->timestamp, clock->now().addMSecs(-20)) << "stamped with the last frame's capture";
    face.release();
    scheduler->advance(FaceRecogniser::kStopDelayMs);
    EXPECT_FALSE(face.isRunning());
    EXPECT_FALSE(face.live().has_value());
}

TEST_F(CameraSessionTest, ADeniedSequenceReturnsAtOnceAndLeavesClientsAlone)
{
    source->setAccess(PermissionStatus::denied());
    FaceRecogniser &face = FaceRecogniser::shared();
    // An ordinary client is held throughout, so the count to compare with is 1: a sequence that
    // released without having retained would bring it to 0.
    face.retain();
    scheduler->runDue();
    const int clients = face.clients();

    for (const bool prompt : {false, true}) {
        std::optional<QList<FaceRecogniser::Reading>> result;
        face.readSequence(2.5, prompt, [&](const QList<FaceRecogniser::Reading> &readings) { result = readings; });
        EXPECT_FALSE(result.has_value()) << "never inside readSequence";
        // Even a refusal is delivered through the scheduler, so a caller can rely on
        // readSequence() returning before its callback runs.
        scheduler->runDue();
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->isEmpty());
        EXPECT_EQ(face.clients(), clients);
    }
    EXPECT_EQ(source->opens(), 0);
}

TEST_F(CameraSessionTest, OnlyAPromptingSequencePublishesAccess)
{
    FaceRecogniser &face = FaceRecogniser::shared();
    ASSERT_EQ(face.access(), FaceRecogniser::Access::allowed);
    // Changing what the source would answer does not alter access() by itself; something has to
    // ask and publish the result.
    source->setAccess(PermissionStatus::denied());

    face.readSequence(0.5, false, [](const QList<FaceRecogniser::Reading> &) {});
    scheduler->runDue();
    EXPECT_EQ(face.access(), FaceRecogniser::Access::allowed);
    face.readSequence(0.5, true, [](const QList<FaceRecogniser::Reading> &) {});
    scheduler->runDue();
    EXPECT_EQ(face.access(), FaceRecogniser::Access::denied);
}

TEST_F(CameraSessionTest, ASequenceCollectsEveryReadingOnceInOrderStampedWithItsFramesCapture)
{
    FaceRecogniser &face = FaceRecogniser::shared();
    std::optional<QList<FaceRecogniser::Reading>> result;
    const qint64 started = scheduler->nowMs();
    face.readSequence(2.5, false, [&](const QList<FaceRecogniser::Reading> &readings) { result = readings; });
    // The sequence is a client of its own, so the camera runs without a separate retain, and the
    // count is back at 0 once the result is delivered.
    EXPECT_EQ(face.clients(), 1);
    play(2000);
    EXPECT_FALSE(result.has_value());
    play(600);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(face.clients(), 0);
    // Frames come every 40 ms; the deadline is looked at every 60 ms, yet no reading is passed
    // over, and each is as far from the last as their frames were.
    EXPECT_GE(result->size(), 2500 / 40);
    // In whole numbers the bounds are 62 and 66. The slack allows for a frame at the very start
    // and for those that come in before a deadline check notices that 2500 ms are over.
    EXPECT_LE(result->size(), 2600 / 40 + 1);
    // A gap of exactly 40 ms rules out both faults: a reading taken twice would give 0, a skipped
    // one 80.
    for (qsizetype i = 1; i < result->size(); ++i)
        EXPECT_EQ((*result)[i - 1].timestamp.msecsTo((*result)[i].timestamp), 40) << i;
    EXPECT_LE(clock->now().toMSecsSinceEpoch() - (*result).last().timestamp.toMSecsSinceEpoch(), 2600);
    EXPECT_GE(scheduler->nowMs() - started, 2500);
}

TEST_F(CameraSessionTest, OverlappingSequencesHoldTheCameraUntilTheDelayAfterTheLaterOne)
{
    FaceRecogniser &face = FaceRecogniser::shared();
    std::optional<qint64> firstEnded;
    std::optional<qint64> secondEnded;
    face.readSequence(2.5, false, [&](const QList<FaceRecogniser::Reading> &) { firstEnded = scheduler->nowMs(); });
    scheduler->advance(1000);
    // Started 1000 ms after the first, so it should also end about 1000 ms later, and the camera
    // has to outlast the first one's release.
    face.readSequence(2.5, false, [&](const QList<FaceRecogniser::Reading> &) { secondEnded = scheduler->nowMs(); });
    // Steps of 10 ms leave virtual time at the moment the later sequence ended, which is where the
    // stop delay below is counted from.
    while (!secondEnded)
        scheduler->advance(10);
    ASSERT_TRUE(firstEnded.has_value());
    EXPECT_LT(*firstEnded, *secondEnded);
    EXPECT_TRUE(face.isRunning());
    scheduler->advance(FaceRecogniser::kStopDelayMs - 10);
    EXPECT_TRUE(face.isRunning());
    scheduler->advance(10);
    EXPECT_FALSE(face.isRunning());
    EXPECT_EQ(source->opens(), 1);
    EXPECT_EQ(source->closes(), 1);
}

TEST_F(CameraSessionTest, ACancelledSequenceReleasesOnceAndHandsOverWhatItHas)
{
    FaceRecogniser &face = FaceRecogniser::shared();
    face.retain();
    std::optional<QList<FaceRecogniser::Reading>> result;
    const FaceRecogniser::SequenceId id =
        face.readSequence(2.5, false, [&](const QList<FaceRecogniser::Reading> &readings) { result = readings; });
    EXPECT_EQ(face.clients(), 2);
    play(500);
    face.cancelSequence(id);
    ASSERT_TRUE(result.has_value()) << "the readings come before cancelSequence returns";
    // A deliberately loose bound: 500 ms at one frame every 40 ms gives about a dozen.
    EXPECT_GE(result->size(), 5);
    EXPECT_EQ(face.clients(), 1);
    const qsizetype collected = result->size();

    // Cancelling an id that has ended must do nothing. A second release would take away the test's
    // own retain and let the camera stop.
    face.cancelSequence(id);
    // Runs past the original 2.5 s deadline, so a callback made a second time with more readings
    // would change the size.
    play(3000);
    EXPECT_EQ(result->size(), collected);
    EXPECT_EQ(face.clients(), 1);
    EXPECT_TRUE(face.isRunning());
}

TEST_F(CameraSessionTest, AnEmptyDurationRetainsAndReleasesAndReturnsNothing)
{
    FaceRecogniser &face = FaceRecogniser::shared();
    face.retain();
    // Gives the recogniser a live reading first, so the empty result below shows that an existing
    // reading is not handed over.
    play(200);
    std::optional<QList<FaceRecogniser::Reading>> result;
    face.readSequence(0, false, [&](const QList<FaceRecogniser::Reading> &readings) { result = readings; });
    // The retain happens inside readSequence() even for a duration of 0; the release waits for the
    // next turn of the loop.
    EXPECT_EQ(face.clients(), 2);
    scheduler->runDue();
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->isEmpty());
    EXPECT_EQ(face.clients(), 1);
}

TEST_F(CameraSessionTest, ARetainWhileAStopIsQueuedLeavesTheCameraRunning)
{
    FaceRecogniser &face = FaceRecogniser::shared();
    face.retain();
    scheduler->runDue();
    face.release();
    scheduler->advance(FaceRecogniser::kStopDelayMs - 1);
    face.retain();
    // The stop check queued by the release falls due in this millisecond and has to find the new
    // client.
    scheduler->advance(1);
    scheduler->advance(1000);
    EXPECT_TRUE(face.isRunning());
    EXPECT_TRUE(source->isOpen());

    // A retain just after a stop starts the camera again.
    face.release();
    scheduler->advance(FaceRecogniser::kStopDelayMs);
    ASSERT_FALSE(face.isRunning());
    face.retain();
    scheduler->runDue();
    EXPECT_TRUE(face.isRunning());
    // The first open lasted through the late retain; the second came after the real stop.
    EXPECT_EQ(source->opens(), 2);
}

} // namespace

TEST_F(CameraSessionTest, TheFaceCheckReadsTheRecogniserAndNeverPrompts)
{
    FaceCheck::setCameraForTesting({});
    FaceCheck::Camera &camera = FaceCheck::camera();
    std::optional<FaceCheck::Readings> result;
    camera.readSequence(0.5, [&](const FaceCheck::Readings &readings) { result = readings; });
    scheduler->runDue();
    EXPECT_TRUE(camera.isRunning());
    EXPECT_EQ(camera.access(), "allowed");
    // 600 ms covers the 0.5 s sequence and leaves room for the check that notices its end.
    play(600);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->isEmpty());

    source->setAccess(PermissionStatus::denied());
    // Emptied so that the next check cannot pass on the readings of the first sequence.
    result.reset();
    camera.readSequence(0.5, [&](const FaceCheck::Readings &readings) { result = readings; });
    scheduler->runDue();
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->isEmpty());
    EXPECT_EQ(camera.access(), "allowed") << "only read, not asked";
}
