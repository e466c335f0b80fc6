/*
 * Checks a damped spring that moves from 0 to 1, described by its response time and damping
 * fraction. The coefficients and the critically damped curve are compared with their formulas, the
 * other curves with what must hold at the start, at the peak and at rest.
 */
#include "core/Spring.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

TEST(Spring, CoefficientsFollowResponseAndDampingFraction)
{
    const Spring spring { 0.5, 0.8 };
    const double w0 = 2 * std::numbers::pi / 0.5;
    EXPECT_NEAR(spring.stiffness(), w0 * w0, 1e-9);
    EXPECT_NEAR(spring.damping(), 2 * 0.8 * w0, 1e-9);
}

TEST(Spring, StartsAtRestAndSettlesOnTheTarget)
{
    // One spring each below, at and above critical damping.
    for (const Spring spring : { Spring { 0.3, 0.6 }, Spring { 0.5, 1.0 }, Spring { 0.4, 1.5 } }) {
        EXPECT_NEAR(spring.value(0), 0.0, 1e-12);
        EXPECT_NEAR(spring.velocity(0), 0.0, 1e-12);
        // Settled means within a thousandth here, hence the looser tolerance than at ten seconds.
        EXPECT_NEAR(spring.value(spring.settlingSeconds()), 1.0, 1e-3);
        EXPECT_NEAR(spring.value(10), 1.0, 1e-9);
    }
}

TEST(Spring, OnlyUnderDampedSpringsOvershoot)
{
    auto peak = [](const Spring &spring) {
        double highest = 0;
        for (double t = 0; t < 3; t += 0.001)
            highest = std::max(highest, spring.value(t));
        return highest;
    };
    // Theory gives a peak of about 1.16 for a fraction of 0.5, well clear of 1.1.
    EXPECT_GT(peak({ 0.4, 0.5 }), 1.1);
    EXPECT_LE(peak({ 0.4, 1.0 }), 1.0 + 1e-9);
    EXPECT_LE(peak({ 0.4, 1.4 }), 1.0 + 1e-9);
}

TEST(Spring, CriticalDampingMatchesTheClosedForm)
{
    const Spring spring { 0.5, 1.0 };
    const double w0 = 2 * std::numbers::pi / 0.5;
    for (double t : { 0.05, 0.1, 0.25, 0.5 })
        EXPECT_NEAR(spring.value(t), 1 - (1 + w0 * t) * std::exp(-w0 * t), 1e-12);
}
