// The PulseAudio output against a private server with null sinks.
#include "platform/PulseAudioOutput.h"

#include "support/OwnWait.h"
#include "support/PulseAudioServer.h"
#include "support/TestEnvironment.h"
#include "support/VirtualScheduler.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// Gives each test a running private server and an output connected to it. Members are destroyed in
// reverse order, so the output goes first, while PULSE_SERVER is still set and the server still
// there.
class PulseAudioOutputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test uses the output
        // while it is still null.
        ASSERT_TRUE(server.isRunning()) << server.log().toStdString();
        // Set before the output is built, so that it finds the private server and not the one of
        // the user running the tests.
        environment.set("PULSE_SERVER", server.address().toUtf8());
        output = std::make_unique<PulseAudioOutput>();
    }

    // pactl takes percentages and raw volumes ("32768" is 50 %).
    void setElsewhere(const QString &sink, const QStringList &channelVolumes)
    {
        // One value sets all channels, several set one channel each. A failure leaves only this
        // helper: the calling test is marked failed but runs on.
        ASSERT_EQ(server.pactl(QStringList {"set-sink-volume", sink} + channelVolumes), 0);
    }

    PulseAudioServer server;
    ScopedEnvironment environment;
    std::unique_ptr<PulseAudioOutput> output;
    const QString sink = QString::fromLatin1(PulseAudioServer::kSinkName);
};

} // namespace

TEST_F(PulseAudioOutputTest, ReadsTheDefaultSinksVolumeAndMute)
{
    setElsewhere(sink, {"32768"});
    ASSERT_EQ(server.pactl({"set-sink-mute", sink, "1"}), 0);
    const std::optional<OutputVolume> now = output->current();
    ASSERT_TRUE(now);
    // The level is the raw volume divided by 65536, so 32768 reads as 0.5. The extra parentheses
    // keep the macro from splitting the braces at their commas.
    EXPECT_EQ(*now, (OutputVolume {sink, 0.5, true}));
}

TEST_F(PulseAudioOutputTest, WritesLevelsExactlyAndMute)
{
    ASSERT_TRUE(output->setLevel(sink, 0.5625));
    // 0.5625 * 65536 is exactly 36864, so the level comes back without rounding and can be
    // compared for equality.
    EXPECT_EQ(server.level(), 0.5625);
    ASSERT_TRUE(output->setLevel(sink, 0.014375));
    // 0.014375 * 65536 is 942.08, which no whole raw volume matches, so the result may be off by
    // up to one step.
    EXPECT_NEAR(*server.level(), 0.014375, 1.0 / 65536);
    ASSERT_TRUE(output->setMuted(sink, true));
    EXPECT_EQ(server.muted(), true);
    ASSERT_TRUE(output->setMuted(sink, false));
    EXPECT_EQ(server.muted(), false);
}

TEST_F(PulseAudioOutputTest, ScalingKeepsTheChannelBalance)
{
    setElsewhere(sink, {"65536", "32768"}); // left full, right half
    // The level is that of the loudest channel. Going from 1.0 to 0.5 halves both: 65536 becomes
    // 32768 and 32768 becomes 16384. Scaling by the average of 0.75 would give about 43691 and
    // 21845.
    ASSERT_TRUE(output->setLevel(sink, 0.5));
    QByteArray volumes;
    ASSERT_EQ(server.pactl({"get-sink-volume", sink}, &volumes), 0);
    EXPECT_TRUE(volumes.contains("32768")) << volumes.constData();
    // This is the check that proves the scaling: 32768 was already there as the right channel's
    // old volume, and would also appear if both channels were set alike.
    EXPECT_TRUE(volumes.contains("16384")) << volumes.constData();
}

TEST_F(PulseAudioOutputTest, WritingToAMissingDeviceFails)
{
    EXPECT_FALSE(output->setLevel("no_such_sink", 0.5));
    EXPECT_FALSE(output->setMuted("no_such_sink", true));
}

TEST_F(PulseAudioOutputTest, ReportsOnlyChangesAboveTheThresholdAndMuteChanges)
{
    // Set before watching starts, so that 0.5 is the level later changes are measured from.
    setElsewhere(sink, {"32768"});
    QList<OutputVolume> reports;
    QObject::connect(output.get(), &AudioOutput::volumeChanged, [&](const OutputVolume &now) { reports << now; });
    output->startWatching();
    ASSERT_TRUE(waitUntil([&] { return output->current().has_value(); }));

    setElsewhere(sink, {"32800"}); // 0.0005 above the last report
    ASSERT_EQ(server.pactl({"set-sink-mute", sink, "1"}), 0);
    // Had the small step been reported by itself, it would have come first and unmuted, and the
    // check of reports[0].muted would fail.
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 1; }));
    EXPECT_TRUE(reports[0].muted);
    // The mute's report carries the small step along, and so becomes the new base for the
    // threshold.
    EXPECT_NEAR(reports[0].level, 32800.0 / 65536, 1e-9);

    setElsewhere(sink, {"32900"}); // 0.0015 above the level reported with the mute
    // A step of 32/65536 stayed silent and one of 100/65536 is reported, so the threshold lies
    // between the two.
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 2; }));
    EXPECT_NEAR(reports[1].level, 32900.0 / 65536, 1e-9);
}

TEST_F(PulseAudioOutputTest, ASwitchOfTheDefaultSinkIsNotAVolumeChange)
{
    // A sink index may be 0; only a negative result means failure.
    ASSERT_GE(server.addNullSink("headphones"), 0);
    setElsewhere("headphones", {"16384"});
    QList<OutputVolume> changes;
    QList<OutputVolume> switches;
    QObject::connect(output.get(), &AudioOutput::volumeChanged, [&](const OutputVolume &now) { changes << now; });
    QObject::connect(
        output.get(), &AudioOutput::defaultDeviceChanged, [&](const OutputVolume &now) { switches << now; });
    output->startWatching();

    ASSERT_EQ(server.pactl({"set-default-sink", "headphones"}), 0);
    ASSERT_TRUE(waitUntil([&] { return switches.size() == 1; }));
    EXPECT_EQ(switches[0], (OutputVolume {"headphones", 0.25, false}));
    // The level went from the old sink's to 0.25, but as part of the switch, so it must not be
    // told as a volume change as well.
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(output->current()->device, "headphones");

    setElsewhere("headphones", {"24576"});
    setElsewhere(sink, {"8192"}); // the old default is no longer watched
    ASSERT_TRUE(waitUntil([&] { return changes.size() == 1; }));
    EXPECT_EQ(changes[0], (OutputVolume {"headphones", 0.375, false}));
    // Waits for a report that must not come, so a passing run spends the full 300 ms here.
    EXPECT_FALSE(waitUntil([&] { return changes.size() > 1; }, 300));
}

TEST(PulseAudioOutputWithoutServer, AnswersNothingAtOnce)
{
    QTemporaryDir nowhere;
    ScopedEnvironment environment;
    // The folder is new and empty, so there is no socket at this path to connect to.
    environment.set("PULSE_SERVER", ("unix:" + nowhere.filePath("none")).toUtf8());
    PulseAudioOutput output;
    const OwnWait wait(QCoreApplication::applicationPid());
    EXPECT_FALSE(output.current());
    EXPECT_FALSE(output.setLevel("anything", 0.5));
    output.startWatching();
    // One limit covers all three calls together, so none of them may sit out a whole answer
    // timeout.
    EXPECT_LT(wait.ownMs(), PulseAudioOutput::kAnswerTimeoutMs) << wait.elapsedMs() << " ms in all";
}

TEST(PulseAudioOutputWithoutServer, FindsTheServerOnceItAppearsAndWatchesIt)
{
    // Not started yet, but its address is already known and can be given to the output.
    PulseAudioServer later(false);
    ScopedEnvironment environment;
    environment.set("PULSE_SERVER", later.address().toUtf8());
    PulseAudioOutput output;
    QList<OutputVolume> changes;
    QObject::connect(&output, &AudioOutput::volumeChanged, [&](const OutputVolume &now) { changes << now; });
    output.startWatching();
    EXPECT_FALSE(output.current());

    ASSERT_TRUE(later.start()) << later.log().toStdString();
    const QString sink = QString::fromLatin1(PulseAudioServer::kSinkName);
    // Raised until the output, connecting again on its own, has seen a change.
    ASSERT_TRUE(waitUntil(
        [&] {
            // pactl runs on every poll, because a change made before the output is connected is
            // not reported as one.
            return later.pactl({"set-sink-volume", sink, "+1%"}) == 0 && !changes.isEmpty();
        },
        3 * PulseAudioOutput::kReconnectFirstMs));
}

namespace {

// The next try, once the failed one has been taken in: its delay from now, or -1.
qint64 nextTryIn(VirtualScheduler &clock)
{
    // A failed connection is taken in by the event loop, so the next try is not scheduled at once.
    // The 2000 ms are real time, not the clock's; -1 equals no delay a caller expects.
    if (!waitUntil([&] { return clock.hasPending(); }, 2000))
        return -1;
    return clock.nextDueMs() - clock.nowMs();
}

} // namespace

TEST(PulseAudioOutputWithoutServer, TriesAgainAfterOneSecondDoublingToAMinute)
{
    QTemporaryDir nowhere;
    ScopedEnvironment environment;
    environment.set("PULSE_SERVER", ("unix:" + nowhere.filePath("none")).toUtf8());
    // Declared before the output, so that the output's retries are scheduled on the virtual clock
    // and the clock outlives the output.
    ScopedVirtualScheduler clock;
    PulseAudioOutput output;
    output.startWatching();
    // Doubling 32000 would give 64000, which is cut to 60000; the second 60000 shows that the
    // delay then stays there.
    for (const qint64 expected : {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000}) {
        ASSERT_EQ(nextTryIn(*clock), expected);
        // Moves just far enough to make the try due. It fails as well, and the next round waits
        // for the delay that follows. The 183 seconds in all pass only on the virtual clock.
        clock->advance(expected);
    }
}

TEST(PulseAudioOutputWithoutServer, ConnectsWhenTheSocketAppearsWithoutWaitingForTheNextTry)
{
    PulseAudioServer later(false);
    ScopedEnvironment environment;
    environment.set("PULSE_SERVER", later.address().toUtf8());
    ScopedVirtualScheduler clock;
    PulseAudioOutput output;
    QList<OutputVolume> changes;
    QObject::connect(&output, &AudioOutput::volumeChanged, [&](const OutputVolume &now) { changes << now; });
    output.startWatching();
    ASSERT_EQ(nextTryIn(*clock), PulseAudioOutput::kReconnectFirstMs);
    clock->advance(PulseAudioOutput::kReconnectFirstMs);
    // After two failed tries the next is 2000 virtual ms away, and the clock is not moved again,
    // so no timed try can make the connection below.
    ASSERT_EQ(nextTryIn(*clock), 2 * PulseAudioOutput::kReconnectFirstMs);

    ASSERT_TRUE(later.start()) << later.log().toStdString();
    const QString sink = QString::fromLatin1(PulseAudioServer::kSinkName);
    // No virtual time passes: only the socket's appearance can bring the output back.
    ASSERT_TRUE(waitUntil([&] { return later.pactl({"set-sink-volume", sink, "+1%"}) == 0 && !changes.isEmpty(); }));
    // The clock never reached the waiting try, so it can be gone only because connecting withdrew
    // it.
    EXPECT_FALSE(clock->hasPending());
}
