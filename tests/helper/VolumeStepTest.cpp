/*
 * Runs one volume key press at a time through VolumeStep::forPress and compares the change it
 * returns with a table row. Each row pairs the device's state before the press with the mute and
 * level changes expected from it, and becomes its own named test. No state carries over from one
 * row to the next.
 */
#include "helper/VolumeStep.h"

#include <gtest/gtest.h>

namespace {

struct StepCase
{
    const char *name;
    OutputVolume before;
    VolumeKeyPress press;
    // An empty member means the press leaves that property alone, so an empty muted differs from
    // false, which unmutes.
    VolumeStep expected;
};

OutputVolume at(double level, bool muted = false)
{
    return {QStringLiteral("speakers"), level, muted};
}

VolumeKeyPress key(VolumeKey which, bool shift = false, bool alt = false)
{
    return {which, shift, alt};
}

VolumeStep change(std::optional<bool> muted, std::optional<double> level)
{
    return {muted, level};
}

const StepCase kCases[] = {
    {"UpRaisesBySixteenth", at(0.5), key(VolumeKey::Up), change({}, 0.5625)},
    {"DownLowersBySixteenth", at(0.5), key(VolumeKey::Down), change({}, 0.4375)},
    {"ShiftAndAltTogetherStepBySixtyFourth", at(0.5), key(VolumeKey::Up, true, true), change({}, 0.515625)},
    {"ShiftAloneKeepsTheCoarseStep", at(0.5), key(VolumeKey::Up, true, false), change({}, 0.5625)},
    {"AltAloneKeepsTheCoarseStep", at(0.5), key(VolumeKey::Down, false, true), change({}, 0.4375)},
    {"UpNearTheTopStopsAtOne", at(0.97), key(VolumeKey::Up), change({}, 1.0)},
    {"UpAtOneStaysAtOne", at(1.0), key(VolumeKey::Up), change({}, 1.0)},
    {"FineDownNearTheBottom", at(0.03), key(VolumeKey::Down, true, true), change({}, 0.014375)},
    {"DownNearTheBottomStopsAtZero", at(0.03), key(VolumeKey::Down), change({}, 0.0)},
    {"DownAtZeroStaysAtZero", at(0.0), key(VolumeKey::Down), change({}, 0.0)},
    {"UpWhileMutedUnmutesAndRaisesInOnePress", at(0.5, true), key(VolumeKey::Up), change(false, 0.5625)},
    {"DownWhileMutedStaysMuted", at(0.5, true), key(VolumeKey::Down), change({}, 0.4375)},
    {"MuteMutes", at(0.5), key(VolumeKey::Mute), change(true, {})},
    {"MuteAgainUnmutesAndLeavesTheLevel", at(0.5, true), key(VolumeKey::Mute), change(false, {})},
    {"UpOnAnOveramplifiedDeviceDoesNotLowerIt", at(1.5), key(VolumeKey::Up), change({}, 1.5)},
    {"DownOnAnOveramplifiedDeviceComesBackToOne", at(1.5), key(VolumeKey::Down), change({}, 1.0)},
};

class VolumeStepTable : public ::testing::TestWithParam<StepCase>
{
};

} // namespace

TEST_P(VolumeStepTable, GivesTheChangeForOnePress)
{
    const StepCase &c = GetParam();
    const VolumeStep step = VolumeStep::forPress(c.before, c.press);
    EXPECT_EQ(step.muted, c.expected.muted);
    // A mismatch must end the test here, because the comparison below dereferences both optionals.
    ASSERT_EQ(step.level.has_value(), c.expected.level.has_value());
    if (step.level) {
        EXPECT_DOUBLE_EQ(*step.level, *c.expected.level);
    }
}

// GoogleTest needs these names unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Presses, VolumeStepTable, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<StepCase> &info) { return std::string(info.param.name); });
