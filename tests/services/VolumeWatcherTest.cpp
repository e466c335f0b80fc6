// The volume watcher's report rules on a fake output, and end to end against a private
// PulseAudio server with a null sink.
#include "services/VolumeWatcher.h"
#include "platform/Platform.h"
#include "platform/PulseAudioOutput.h"
#include "support/FakeAudioOutput.h"
#include "support/PulseAudioServer.h"
#include "support/TestEnvironment.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

namespace {

// One call of the watcher's change callback. Equality compares the floats exactly, so the test on
// a real server checks its volumes with a tolerance instead.
struct Report
{
    float volume;
    bool muted;
    bool operator==(const Report &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Report. A failure then prints {0.502, muted} rather than raw bytes.
void PrintTo(const Report &r, std::ostream *out)
{
    *out << "{" << r.volume << (r.muted ? ", muted}" : "}");
}

class VolumeWatcherTest : public ::testing::Test
{
protected:
    // The watcher and the platform are shared by the whole process. The watcher's callback holds
    // this fixture's address, so it must be dropped before the fixture is destroyed; it goes ahead
    // of the platform that holds its output.
    void TearDown() override
    {
        VolumeWatcher::resetSharedForTesting();
        Platform::shared().clear();
    }

    // The order matters: the old watcher goes before its output is replaced, and the callback is
    // set before start(), so a report made while starting would be recorded and caught.
    VolumeWatcher &startOn(std::unique_ptr<AudioOutput> output)
    {
        VolumeWatcher::resetSharedForTesting();
        Platform::shared().install<AudioOutput>(std::move(output));
        VolumeWatcher &watcher = VolumeWatcher::shared();
        watcher.setOnChange([this](float volume, bool muted) { reports.push_back({volume, muted}); });
        watcher.start();
        return watcher;
    }

    FakeAudioOutput &startOnFake(std::optional<OutputVolume> device)
    {
        auto fake = std::make_unique<FakeAudioOutput>(std::move(device));
        // Taken before the pointer is moved away. The object itself stays put, so the reference
        // holds until the output is replaced or TearDown clears the platform.
        FakeAudioOutput &output = *fake;
        startOn(std::move(fake));
        return output;
    }

    // Filled by the callback in the order of the calls; startOn does not empty it.
    std::vector<Report> reports;
};

const QString kSpeakers = QStringLiteral("speakers");

} // namespace

TEST_F(VolumeWatcherTest, ReportsRealChangesOnlyAndNothingAtStart)
{
    FakeAudioOutput &output = startOnFake(OutputVolume {kSpeakers, 0.5, false});
    EXPECT_TRUE(reports.empty());

    // A step of 0.0005 is too small to report. The next level, 0.502, lies 0.002 from the starting
    // one and is reported, and the mute after it counts even though the level stays the same.
    output.changeElsewhere(OutputVolume {kSpeakers, 0.5005, false});
    EXPECT_TRUE(reports.empty());
    output.changeElsewhere(OutputVolume {kSpeakers, 0.502, false});
    output.changeElsewhere(OutputVolume {kSpeakers, 0.502, true});
    EXPECT_EQ(reports, (std::vector<Report> {{0.502f, false}, {0.502f, true}}));
}

TEST_F(VolumeWatcherTest, SwitchingDevicesReportsNothingUntilTheNewDeviceChanges)
{
    FakeAudioOutput &output = startOnFake(OutputVolume {kSpeakers, 0.5, false});
    // The jump from 0.5 to 0.8 comes with another device name, so it only sets a new starting
    // point. The later 0.8 to 0.7 is on the same device and is reported.
    output.changeElsewhere(OutputVolume {QStringLiteral("headphones"), 0.8, false});
    EXPECT_TRUE(reports.empty());
    output.changeElsewhere(OutputVolume {QStringLiteral("headphones"), 0.7, false});
    EXPECT_EQ(reports, (std::vector<Report> {{0.7f, false}}));
}

TEST_F(VolumeWatcherTest, AdjustClampsAndUnmutesOnlyWhenRaising)
{
    struct Case
    {
        const char *name;
        double level;
        bool muted;
        float delta;
        QStringList writes;
    };
    // 0.98 + 0.0625 = 1.0425 is cut to 1, and 0.03 - 0.0625 = -0.0325 to 0. Raising while muted
    // writes the unmute before the level; lowering leaves the mute alone.
    const Case cases[] = {
        {"raise past full", 0.98, false, 0.0625f, {"level 1"}},
        {"raise while muted", 0.5, true, 0.0625f, {"mute off", "level 0.5625"}},
        {"lower past zero, still muted", 0.03, true, -0.0625f, {"level 0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new output for each case, so writes() holds only what this one adjustment did.
        FakeAudioOutput &output = startOnFake(OutputVolume {kSpeakers, c.level, c.muted});
        VolumeWatcher::shared().adjust(c.delta);
        EXPECT_EQ(output.writes(), c.writes);
    }
}

TEST_F(VolumeWatcherTest, WithoutADeviceThereIsNoVolumeAndNothingToAdjust)
{
    FakeAudioOutput &output = startOnFake(std::nullopt);
    EXPECT_EQ(VolumeWatcher::shared().currentVolume(), std::nullopt);
    VolumeWatcher::shared().adjust(0.1f);
    EXPECT_TRUE(output.writes().isEmpty());
}

TEST_F(VolumeWatcherTest, PactlVolumeChangeOnARealServerIsReportedExactlyOnce)
{
    PulseAudioServer server;
    ASSERT_TRUE(server.isRunning()) << server.log().toStdString();
    ScopedEnvironment environment;
    // Set before the output is built, so that it connects to the private server and not to the one
    // of the desktop session.
    environment.set("PULSE_SERVER", server.address().toUtf8());
    ASSERT_EQ(server.pactl({"set-sink-volume", "@DEFAULT_SINK@", "100%"}), 0);
    VolumeWatcher &watcher = startOn(std::make_unique<PulseAudioOutput>());
    // The connection comes up asynchronously. Changing the volume before the first reading could
    // make 40% the starting level, which is not reported.
    ASSERT_TRUE(waitUntil([&] { return watcher.currentVolume().has_value(); }));
    EXPECT_NEAR(*watcher.currentVolume(), 1.0, 0.001);

    ASSERT_EQ(server.pactl({"set-sink-volume", "@DEFAULT_SINK@", "40%"}), 0);
    ASSERT_TRUE(waitUntil([&] { return !reports.empty(); }));
    // A later mute marks the end of the volume change's reports: events arrive in order.
    ASSERT_EQ(server.pactl({"set-sink-mute", "@DEFAULT_SINK@", "1"}), 0);
    ASSERT_TRUE(waitUntil([&] { return reports.back().muted; }));
    // One report for the volume and one for the mute; a repeated volume report would make three.
    ASSERT_EQ(reports.size(), 2u);
    // PulseAudio keeps volume in whole steps of 65536 for 100%, so 40% is stored as 26214 and
    // reads back as about 0.39999.
    EXPECT_NEAR(reports[0].volume, 0.4, 0.0001);
    EXPECT_FALSE(reports[0].muted);
    EXPECT_NEAR(reports[1].volume, 0.4, 0.0001);
}
