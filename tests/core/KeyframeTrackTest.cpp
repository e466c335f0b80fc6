// Keyframe tracks: each kind moves from where the last keyframe left the value, springs are
// cut at their duration and the next keyframe goes on from there, cubic segments meet their
// ends, and times outside the track hold its ends.
#include "core/KeyframeTrack.h"

#include <gtest/gtest.h>

TEST(KeyframeTrack, LinearKeyframesMoveAndHoldAndTheEndsAreHeld)
{
    const KeyframeTrack track = KeyframeTrack(0).linear(0, 0.1).linear(1, 0.25).linear(1, 1.0).linear(0, 0.5);
    EXPECT_DOUBLE_EQ(track.duration(), 1.85);
    const struct
    {
        double at;
        double value;
    } cases[]
        = {{-1, 0}, {0, 0}, {0.05, 0}, {0.1, 0}, {0.225, 0.5}, {0.35, 1}, {1.0, 1}, {1.6, 0.5}, {1.85, 0}, {9, 0}};
    for (const auto &c : cases)
        EXPECT_NEAR(track.value(c.at), c.value, 1e-9) << c.at;
}

TEST(KeyframeTrack, ASpringIsCutAtItsDurationAndTheNextKeyframeGoesOnFromThere)
{
    const Spring spring {0.6, 0.5};
    const KeyframeTrack track = KeyframeTrack(10).spring(20, 0.3, spring).linear(20, 0.2);
    const double cut = 10 + 10 * spring.value(0.3);
    ASSERT_GT(std::abs(cut - 20), 0.5) << "a short, loose spring has not arrived when cut";
    EXPECT_NEAR(track.value(0.15), 10 + 10 * spring.value(0.15), 1e-9);
    EXPECT_NEAR(track.value(0.3), cut, 1e-9);
    EXPECT_NEAR(track.value(0.3 + 1e-9), cut, 1e-6) << "no jump at the cut";
    EXPECT_NEAR(track.value(0.4), (cut + 20) / 2, 1e-9);
    EXPECT_NEAR(track.value(0.5), 20, 1e-9);
}

TEST(KeyframeTrack, ACubicSegmentMeetsItsEndsAndStaysBetweenThemOnAMonotoneRun)
{
    const KeyframeTrack track = KeyframeTrack(48).linear(48, 0.3).cubic(15, 0.7).linear(15, 0.25);
    EXPECT_NEAR(track.value(0.3), 48, 1e-9);
    EXPECT_NEAR(track.value(1.0), 15, 1e-9);
    double last = 48;
    for (double t = 0.3; t <= 1.0; t += 0.01) {
        const double v = track.value(t);
        EXPECT_LE(v, last + 1e-9) << t;
        EXPECT_GE(v, 15 - 1e-9) << t;
        last = v;
    }
    // A cubic with no neighbours is the plain Hermite of its chord: the straight line.
    const KeyframeTrack alone = KeyframeTrack(0).cubic(10, 1);
    EXPECT_NEAR(alone.value(0.25), 2.5, 1e-9);
}
