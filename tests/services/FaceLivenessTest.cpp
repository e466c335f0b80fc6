#include "FaceFixtures.h"

#include "services/FaceLandmarkFrame.h"
#include "services/FaceLiveness.h"
#include "services/FacePlanarity.h"

#include <gtest/gtest.h>

using namespace FaceFixtures;

namespace {

const FaceLiveness::Call kTooStill = FaceLiveness::Call::spoof("too still to be a real face");
const FaceLiveness::Call kFlat = FaceLiveness::Call::spoof("flat: a photograph or a screen, not a face");

FaceSignature openEyes()
{
    FaceSignature s = *FaceSignature::make(face());
    s.eyeAspect = 0.3;
    return s;
}

// Sixteen points in no special arrangement, counted as eight regions of two.
FaceLandmarkFrame baseFrame()
{
    FaceLandmarkFrame frame;
    frame.counts = std::vector<int>(8, 2);
    for (int i = 0; i < 16; ++i)
        frame.points.insert(frame.points.end(), {std::cos(i * 2.1) * (0.4 + 0.05 * i), std::sin(i * 1.3) * 0.7});
    return frame;
}

// The base frame with alternate points nudged apart, by as much as gives the residual wanted
// (found by bisection, since the fit absorbs part of any nudge).
FaceLandmarkFrame frameWithResidual(double wanted)
{
    const FaceLandmarkFrame base = baseFrame();
    const auto nudged = [&](double e) {
        FaceLandmarkFrame f = base;
        for (size_t i = 0; i < f.points.size(); i += 2)
            f.points[i] += (i % 4 == 0 ? e : -e) * (1 + 0.3 * (i % 3));
        return f;
    };
    double low = 0, high = 0.1;
    for (int step = 0; step < 200; ++step) {
        const double mid = (low + high) / 2;
        (*FacePlanarity::residual(base.points, nudged(mid).points) < wanted ? low : high) = mid;
    }
    return nudged(low);
}

} // namespace

TEST(FaceLiveness, NeedsFiveSamplesSpanningSixTenthsOfTheWindow)
{
    const struct
    {
        const char *what;
        int count;
        double span;
        bool judged;
    } cases[] = {
        {"four samples over the whole window", 4, 2.4, false},
        {"five samples over 1.49 s", 5, 1.49, false},
        {"five samples over 1.5 s", 5, 1.5, true},
        {"nine samples over 2 s", 9, 2.0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FaceLiveness liveness;
        for (int i = 0; i < c.count; ++i)
            liveness.add(openEyes(), std::nullopt, 100 + c.span * i / (c.count - 1));
        const FaceLiveness::Verdict v = liveness.verdict();
        if (c.judged)
            EXPECT_EQ(v.call, kTooStill);
        else
            EXPECT_EQ(v, FaceLiveness::Verdict {}) << "undecided, every number 0";
    }
}

TEST(FaceLiveness, AStillFaceIsASpoofUnlessItBlinks)
{
    FaceLiveness still;
    FaceLiveness blinking;
    for (int i = 0; i < 6; ++i) {
        still.add(openEyes(), std::nullopt, i * 0.4);
        FaceSignature s = openEyes();
        if (i == 3)
            s.eyeAspect = 0.14;
        blinking.add(s, std::nullopt, i * 0.4);
    }
    const FaceLiveness::Verdict v = still.verdict();
    EXPECT_EQ(v.call, kTooStill);
    EXPECT_EQ(v.motion, 0);
    EXPECT_EQ(v.parallax, 0);
    EXPECT_FALSE(v.blinked);
    EXPECT_FALSE(v.depthMeasured);

    const FaceLiveness::Verdict b = blinking.verdict();
    EXPECT_TRUE(b.blinked);
    EXPECT_EQ(b.call, FaceLiveness::Call::live());
}

TEST(FaceLiveness, APictureMovedBeforeTheCameraIsFlatEvenWhenItBlinks)
{
    // Every frame is one homography of the same landmarks: tilts, a shear and a squash that
    // closes the eyes.
    const struct
    {
        double sx, shear, sy, px, py;
    } pictures[] = {
        {1, 0, 1, 0, 0},
        {1.05, 0.02, 1, 0.1, 0},
        {0.95, -0.03, 1.02, 0, 0.15},
        {1, 0.05, 0.4, 0, 0},
        {1.1, 0, 0.95, -0.12, 0.05},
        {0.9, 0.04, 1.05, 0.05, -0.1},
    };
    FaceLiveness liveness;
    double at = 0;
    for (const auto &h : pictures) {
        const FaceSignature::Landmarks l = moved(face(), [&](FacePoint p) {
            const double w = h.px * p.x + h.py * p.y + 1;
            return FacePoint {(h.sx * p.x + h.shear * p.y) / w, (h.sy * p.y) / w};
        });
        liveness.add(*FaceSignature::make(l), FaceLandmarkFrame::make(l), at);
        at += 0.45;
    }
    const FaceLiveness::Verdict v = liveness.verdict();
    EXPECT_TRUE(v.blinked);
    EXPECT_GE(v.parallax, 0.017);
    EXPECT_LT(v.depth, 0.0004);
    EXPECT_EQ(v.solidity, 0);
    EXPECT_TRUE(v.depthMeasured);
    EXPECT_FALSE(v.depthConfirmed);
    EXPECT_EQ(v.call, kFlat);
}

TEST(FaceLiveness, SolidityIsDepthOverTheNoiseFloorRaisedToTheLeastFlatness)
{
    // Samples 3 and 4 are far from 0–2, so the most different pairs end at sample 4 (depth)
    // and the least different ones are among 0–2 (the floor, from sample 2's frame).
    const struct
    {
        const char *what;
        double floor;
        double solidity;
        bool confirmed;
    } cases[] = {
        {"floor 0.0002 counts as 0.0004", 0.0002, 4, true},
        {"floor 0.001", 0.001, 1.6, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const double shifts[] = {0, 0.001, 0.002, 0.05, 0.1};
        const std::optional<FaceLandmarkFrame> frames[]
            = {baseFrame(), baseFrame(), frameWithResidual(c.floor), baseFrame(), frameWithResidual(0.0016)};
        FaceLiveness liveness;
        for (int i = 0; i < 5; ++i)
            liveness.add(shifted(openEyes(), shifts[i]), frames[i], i * 0.5);
        const FaceLiveness::Verdict v = liveness.verdict();
        EXPECT_NEAR(v.parallax, 0.1, 1e-12);
        EXPECT_NEAR(v.depth, 0.0016, 1e-9);
        EXPECT_NEAR(v.noiseFloor, c.floor, 1e-9);
        EXPECT_NEAR(v.solidity, c.solidity, 1e-5);
        EXPECT_TRUE(v.depthMeasured);
        EXPECT_EQ(v.depthConfirmed, c.confirmed);
        EXPECT_EQ(v.call, FaceLiveness::Call::live()) << "not flat; it moved";
    }
}

TEST(FaceLiveness, WithoutLandmarkFramesDepthIsNeverMeasured)
{
    FaceLiveness liveness;
    for (int i = 0; i < 5; ++i)
        liveness.add(shifted(openEyes(), 0.01 * i), std::nullopt, i * 0.5);
    const FaceLiveness::Verdict v = liveness.verdict();
    EXPECT_NEAR(v.parallax, 0.04, 1e-12);
    EXPECT_EQ(v.depth, 0);
    EXPECT_EQ(v.solidity, 0);
    EXPECT_FALSE(v.depthMeasured);
    EXPECT_FALSE(v.depthConfirmed);
    EXPECT_EQ(v.call, FaceLiveness::Call::live());
}

TEST(FaceLiveness, AddingDropsSamplesOlderThanItsOwnTimeMinusTheWindow)
{
    FaceLiveness liveness;
    const auto times = [&] {
        std::vector<double> out;
        for (const auto &s : liveness.samples)
            out.push_back(s.at);
        return out;
    };
    liveness.add(openEyes(), std::nullopt, 10);
    liveness.add(openEyes(), std::nullopt, 12);
    liveness.add(openEyes(), std::nullopt, 9);
    EXPECT_EQ(times(), (std::vector<double> {10, 12, 9}));
    liveness.add(openEyes(), std::nullopt, 12.2);
    EXPECT_EQ(times(), (std::vector<double> {10, 12, 12.2}));
}

TEST(FacePlanarity, ThePlaneFitNeedsEightMatchingPointsAndASolvableSystem)
{
    const FaceLandmarkFrame base = baseFrame();
    std::vector<double> seven(base.points.begin(), base.points.begin() + 14);
    std::vector<double> odd = base.points;
    odd.push_back(1);
    EXPECT_FALSE(FacePlanarity::residual(seven, seven));
    EXPECT_FALSE(FacePlanarity::residual(base.points, seven));
    EXPECT_FALSE(FacePlanarity::residual(odd, odd));
    EXPECT_FALSE(FacePlanarity::residual(std::vector<double>(16, 0.5), base.points)) << "all points coincide";
    EXPECT_NEAR(*FacePlanarity::residual(base.points, base.points), 0, 1e-12);

    std::array<double, 64> singular {};
    for (int i = 0; i < 7; ++i)
        singular[i * 8 + i] = 1;
    EXPECT_FALSE(FacePlanarity::solve(singular, {}));
    std::array<double, 64> identity = singular;
    identity[63] = 2;
    EXPECT_EQ(
        FacePlanarity::solve(identity, {1, 2, 3, 4, 5, 6, 7, 8}), (std::array<double, 8> {1, 2, 3, 4, 5, 6, 7, 4}));
}
