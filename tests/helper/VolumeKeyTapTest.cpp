/*
 * Checks how VolumeKeyTap turns volume-key presses into writes to the audio output, feedback
 * sounds and log lines. A press enters through the fake grab; the tap works out the change from
 * the output's current state, writes it and then asks for the sound. Presses have an effect only
 * between a start() that got the keys and the next stop().
 */
#include "helper/VolumeKeyTap.h"

#include "LogCapture.h"
#include "support/FakeAudioOutput.h"
#include "support/FakeEventSound.h"
#include "support/FakeVolumeKeyGrab.h"

#include <gtest/gtest.h>

namespace {

class VolumeKeyTapTest : public ::testing::Test
{
protected:
    FakeVolumeKeyGrab keys;
    FakeAudioOutput output {OutputVolume {QStringLiteral("speakers"), 0.5, false}};
    FakeEventSound sound;
    // Built from the three fakes, so it has to be declared after them.
    VolumeKeyTap tap {keys, output, sound};
    // Destroyed before the tap, so the log sink no longer points at these lines when the tap goes.
    LogCapture log;
    QStringList &lines = log.lines;
};

} // namespace

TEST_F(VolumeKeyTapTest, APressWhileInstalledChangesTheDeviceAndSounds)
{
    tap.start();
    keys.press({VolumeKey::Up});
    // One press moves the level by 0.0625: from 0.5 up to 0.5625, or down to 0.4375.
    EXPECT_EQ(output.writes(), QStringList {"level 0.5625"});
    EXPECT_EQ(sound.played, QStringList {"audio-volume-change"});
}

TEST_F(VolumeKeyTapTest, RaisingWhileMutedUnmutesBeforeRaising)
{
    output.changeElsewhere(OutputVolume {QStringLiteral("speakers"), 0.5, true});
    tap.start();
    keys.press({VolumeKey::Up});
    // The order counts: the sound comes back first, and the raise then starts from the level kept
    // while muted, 0.5.
    EXPECT_EQ(output.writes(), (QStringList {"mute off", "level 0.5625"}));
}

TEST_F(VolumeKeyTapTest, MutePressedTwiceMutesThenUnmutesAndKeepsTheLevel)
{
    tap.start();
    keys.press({VolumeKey::Mute});
    keys.press({VolumeKey::Mute});
    EXPECT_EQ(output.writes(), (QStringList {"mute on", "mute off"}));
    EXPECT_DOUBLE_EQ(output.current()->level, 0.5);
}

TEST_F(VolumeKeyTapTest, AtTheTopAPressStillSounds)
{
    output.changeElsewhere(OutputVolume {QStringLiteral("speakers"), 1.0, false});
    tap.start();
    keys.press({VolumeKey::Up});
    EXPECT_DOUBLE_EQ(output.current()->level, 1.0);
    // The level cannot pass 1.0, but the press is still answered with a sound.
    EXPECT_EQ(sound.played.size(), 1);
}

TEST_F(VolumeKeyTapTest, FeedbackFollowsTheDesktopsEventSoundSwitch)
{
    sound.enabled = false;
    tap.start();
    keys.press({VolumeKey::Down});
    EXPECT_EQ(output.writes(), QStringList {"level 0.4375"});
    EXPECT_TRUE(sound.played.isEmpty());
}

TEST_F(VolumeKeyTapTest, WithoutAnOutputDeviceNothingChangesAndNothingSounds)
{
    output.changeElsewhere(std::nullopt);
    tap.start();
    keys.press({VolumeKey::Up});
    EXPECT_TRUE(output.writes().isEmpty());
    EXPECT_TRUE(sound.played.isEmpty());
}

TEST_F(VolumeKeyTapTest, PressesAfterStopNeverReachTheDevice)
{
    tap.start();
    tap.stop();
    keys.press({VolumeKey::Up});
    EXPECT_TRUE(output.writes().isEmpty());
}

TEST_F(VolumeKeyTapTest, InstallingAndRemovingAreLoggedOnlyWhenTheyHappen)
{
    // Stopping a tap that was never started logs nothing, just like the second start and the
    // second stop below.
    tap.stop();
    tap.start();
    tap.start();
    tap.stop();
    tap.stop();
    EXPECT_EQ(
        lines, (QStringList {"QuillbeamHelper: volume-key tap installed", "QuillbeamHelper: volume-key tap removed"}));
}

TEST_F(VolumeKeyTapTest, ARefusedGrabLeavesTheTapRemovedAndIsLoggedOncePerReason)
{
    keys.refusal = QStringLiteral("another program holds the volume keys");
    tap.start();
    tap.start();
    EXPECT_FALSE(tap.isInstalled());
    // Each start() tries the grab again, although the same refusal is logged only once.
    EXPECT_EQ(keys.grabAttempts, 2);
    EXPECT_EQ(
        lines, QStringList {"QuillbeamHelper: could not take the volume keys: another program holds the volume keys"});

    // With the refusal gone the same tap can be started again; a refused start leaves nothing
    // behind that blocks a later one.
    keys.refusal.clear();
    tap.start();
    EXPECT_TRUE(tap.isInstalled());
    EXPECT_EQ(lines.last(), "QuillbeamHelper: volume-key tap installed");
}
