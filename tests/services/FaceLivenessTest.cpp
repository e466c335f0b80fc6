#include "FaceFixtures.h"

#include "services/FaceLandmarkFrame.h"
#include "services/FaceLiveness.h"
#include "services/FacePlanarity.h"

#include <algorithm>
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

namespace {

// Samples 0.1 s apart of the frames given; the eyes read closed in `closed` of them.
FaceLiveness::Verdict judged(const std::vector<FaceSignature::Landmarks> &frames, const std::vector<int> &closed = {})
{
    FaceLiveness liveness;
    for (size_t i = 0; i < frames.size(); ++i) {
        FaceSignature s = *FaceSignature::make(frames[i]);
        if (std::find(closed.begin(), closed.end(), int(i)) != closed.end())
            s.eyeAspect = 0.1;
        liveness.add(s, FaceLandmarkFrame::make(frames[i]), 0.1 * double(i));
    }
    return liveness.verdict();
}

} // namespace

TEST(FaceLiveness, APictureHoweverTurnedIsFlatAndAHeadTurningIsSolid)
{
    const struct
    {
        const char *what;
        std::vector<FaceSignature::Landmarks> frames;
        std::vector<int> closed;
        bool measured;
        bool confirmed;
        FaceLiveness::Call call;
    } cases[] = {
        {"a picture tilted about both axes", pictureTilted(20), {}, true, false, kFlat},
        {"the picture blinking: still flat", pictureTilted(20), {3, 11}, true, false, kFlat},
        {"a head turning and nodding", headTurning(20), {}, true, true, FaceLiveness::Call::live()},
        {"a picture barely moved: too little to tell", pictureTilted(20, 0.05), {5}, false, false,
            FaceLiveness::Call::live()},
        {"a head turning with its eyes closed in all but 11 frames", headTurning(20), {0, 1, 2, 3, 4, 5, 6, 7, 8},
            false, false, FaceLiveness::Call::live()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const FaceLiveness::Verdict v = judged(c.frames, c.closed);
        EXPECT_EQ(v.depthMeasured, c.measured) << "depth " << v.depth;
        EXPECT_EQ(v.depthConfirmed, c.confirmed) << "depth " << v.depth;
        EXPECT_EQ(v.call, c.call) << "depth " << v.depth;
        if (c.measured)
            EXPECT_NEAR(v.solidity, v.depth / FaceLiveness().flatCeiling, 1e-12);
        else
            EXPECT_EQ(v.solidity, 0);
    }
}

TEST(FaceLiveness, TwoPicturesSwappedToFakeABlinkAreJudgedOnTheOpenEyedOneAlone)
{
    // The closed-eyed picture is another moment of the head, turned: were it judged, its
    // difference from the open-eyed one would read as depth.
    std::vector<FaceSignature::Landmarks> frames = pictureTilted(20);
    std::vector<int> closed;
    for (int i = 3; i < 20; i += 4) {
        frames[size_t(i)] = pictured(turned(face(), 0.5, 0.2), 1, 0, 1, 0.3, 0);
        closed.push_back(i);
    }
    const FaceLiveness::Verdict v = judged(frames, closed);
    EXPECT_TRUE(v.blinked);
    EXPECT_TRUE(v.depthMeasured);
    EXPECT_FALSE(v.depthConfirmed);
    EXPECT_EQ(v.call, kFlat);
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

TEST(FacePlanarity, TheRobustFitLeavesOutTheFewPointsThatMovedAlone)
{
    // A face's steady points through one homography, then five of them slid on their own, as
    // outline points slide along the jaw.
    const std::vector<double> base = FaceLandmarkFrame::make(face())->steadyPoints();
    std::vector<double> mapped;
    for (size_t i = 0; i < base.size(); i += 2) {
        const double x = base[i], y = base[i + 1], w = 0.2 * x - 0.1 * y + 1;
        mapped.insert(mapped.end(), {(1.1 * x + 0.1 * y + 0.05) / w, (0.9 * y - 0.02) / w});
    }
    for (size_t point : {2, 9, 20, 31, 40})
        mapped[point * 2 + 1] += 0.2;
    EXPECT_GT(*FacePlanarity::residual(base, mapped), 0.03);
    EXPECT_LT(*FacePlanarity::robustResidual(base, mapped), 1e-9);
    EXPECT_FALSE(FacePlanarity::robustResidual(std::vector<double>(base.begin(), base.begin() + 14),
        std::vector<double>(mapped.begin(), mapped.begin() + 14)));
}

TEST(FacePlanarity, TheSimilarityMisfitIgnoresShiftTurnAndScaleAlone)
{
    const FaceLandmarkFrame base = baseFrame();
    std::vector<double> similar, keystoned;
    for (size_t i = 0; i < base.points.size(); i += 2) {
        const double x = base.points[i], y = base.points[i + 1];
        similar.insert(similar.end(), {0.3 + 1.2 * (0.8 * x - 0.6 * y), -0.1 + 1.2 * (0.6 * x + 0.8 * y)});
        const double w = 0.4 * x + 1;
        keystoned.insert(keystoned.end(), {x / w, y / w});
    }
    EXPECT_NEAR(*FacePlanarity::similarityResidual(base.points, similar), 0, 1e-12);
    EXPECT_GT(*FacePlanarity::similarityResidual(base.points, keystoned), 0.01);
    EXPECT_FALSE(FacePlanarity::similarityResidual(std::vector<double>(16, 0.5), base.points)) << "all points coincide";
}

TEST(FaceLandmarkFrame, TheSteadyPointsLeaveOutTheEyelidsAndTheLips)
{
    const FaceLandmarkFrame frame = *FaceLandmarkFrame::make(face());
    // Eight points an eye (two corners kept), 5 + 5 brows, 7 + 4 nose, 12 lips, 17 outline.
    const std::vector<double> steady = frame.steadyPoints();
    EXPECT_EQ(steady.size(), size_t(2 * (2 + 2 + 5 + 5 + 7 + 4 + 17)));
    EXPECT_EQ(steady[0], frame.points[0]);
    EXPECT_EQ(steady[2], frame.points[8]) << "the far corner of the first eye";
    FaceLandmarkFrame seven = frame;
    seven.counts.pop_back();
    EXPECT_TRUE(seven.steadyPoints().empty());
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
