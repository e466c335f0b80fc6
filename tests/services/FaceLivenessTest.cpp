#include "FaceFixtures.h"

#include "services/FaceLandmarkFrame.h"
#include "services/FaceLiveness.h"
#include "services/FacePlanarity.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <random>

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
        liveness.longestMeanStep = 1; // the pace is another rule's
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
    still.longestMeanStep = blinking.longestMeanStep = 1; // the pace is another rule's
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

// Samples 0.1 s apart of the frames given; the eyes read closed in `closed` of them. The pace is
// another rule's: here the depth test alone is judged.
FaceLiveness::Verdict judged(const std::vector<FaceSignature::Landmarks> &frames, const std::vector<int> &closed = {})
{
    FaceLiveness liveness;
    liveness.longestMeanStep = 1;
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

namespace {

constexpr double kPi = std::numbers::pi;
const FaceLiveness::Call kNotOneFace
    = FaceLiveness::Call::spoof("not one face: it jumped between frames as no head moves");

// A look of 2.4 s of readings `step` apart (41 at 60 ms) of what `shown(t)` gives at t seconds
// (landmarks, and whether the eyes read closed), the readings after each of `gapsAfter` 0.3 s
// late; `lost(i)` leaves reading i out, as a busy machine does; judged with `liveness`'s settings.
struct Shown
{
    FaceSignature::Landmarks landmarks;
    bool closed = false;
};

FaceLiveness filled(const std::function<Shown(double)> &shown, const std::vector<double> &gapsAfter = {},
    double step = 0.06, const std::function<bool(int)> &lost = {}, FaceLiveness liveness = {})
{
    double late = 0;
    const int count = int(std::lround(2.4 / step)) + 1;
    for (int i = 0; i < count; ++i) {
        const double t = step * i;
        for (double after : gapsAfter)
            late += (i > 0 && step * (i - 1) < after && t >= after) ? 0.3 : 0;
        if (lost && lost(i))
            continue;
        const Shown frame = shown(t);
        FaceSignature s = *FaceSignature::make(frame.landmarks);
        if (frame.closed)
            s.eyeAspect = 0.1;
        liveness.add(s, FaceLandmarkFrame::make(frame.landmarks), 100 + t + late);
    }
    return liveness;
}

FaceLiveness::Verdict look(const std::function<Shown(double)> &shown, const std::vector<double> &gapsAfter = {},
    double step = 0.06, const std::function<bool(int)> &lost = {}, const FaceLiveness &liveness = {})
{
    return filled(shown, gapsAfter, step, lost, liveness).verdict();
}

// A picture held in a shaking hand: shifted, turned by up to 2° and scaled a little, several
// times a second.
FaceSignature::Landmarks shaken(const FaceSignature::Landmarks &picture, double t)
{
    const FaceSignature::Landmarks turnedAbout = rolled(picture, 0.035 * std::sin(2 * kPi * 3.7 * t));
    const double dx = 0.02 * std::sin(2 * kPi * 4.7 * t), dy = 0.015 * std::sin(2 * kPi * 5.9 * t + 1.3);
    const double scale = 1 + 0.015 * std::sin(2 * kPi * 6.3 * t);
    return moved(turnedAbout, [&](FacePoint p) {
        return FacePoint {0.5 + (p.x - 0.5) * scale + dx, 0.5 + (p.y - 0.5) * scale + dy};
    });
}

// A picture brought nearer and further (±22 %) while turned about its upright axis.
FaceSignature::Landmarks nearerTurned(const FaceSignature::Landmarks &picture, double t)
{
    const double scale = 1 + 0.22 * std::sin(2 * kPi * t / 1.4);
    return pictured(picture, scale, 0, scale, 0.5 * std::sin(2 * kPi * t / 1.9), 0);
}

// Pictures of the head in other poses: each a flat print of the head turned so.
const FaceSignature::Landmarks kAhead = face();
const FaceSignature::Landmarks kLeftwards = turned(face(), 0.35, 0.05);
const FaceSignature::Landmarks kRightwards = turned(face(), -0.3, 0.1);
const FaceSignature::Landmarks kBlinking = turned(face(), 0.5, 0.2);

} // namespace

TEST(FaceLiveness, PicturesSwappedBeforeTheCameraAreNotOneFaceHoweverTheyAreHeld)
{
    // The second picture is another moment of the head: were the two judged as one face, the
    // difference between them would read as depth.
    const struct
    {
        const char *what;
        std::function<Shown(double)> shown;
    } cases[] = {
        {"a blink faked with a second picture, tilted",
            [](double t) {
                const bool swapped = std::fmod(t, 0.25) >= 0.19;
                return Shown {
                    pictured(swapped ? kBlinking : kAhead, 1, 0, 1, 0.4 * std::sin(2 * kPi * t / 1.2), 0), swapped};
            }},
        {"two pictures of a blink in a shaking hand, the closed one reading open half the time",
            [](double t) {
                const bool swapped = std::fmod(t, 0.25) >= 0.19;
                return Shown {shaken(swapped ? kLeftwards : kAhead, t), swapped && std::fmod(t, 0.5) < 0.25};
            }},
        {"two pictures of a blink brought nearer and further while turned",
            [](double t) {
                const bool swapped = std::fmod(t, 0.25) >= 0.19;
                return Shown {nearerTurned(swapped ? kLeftwards : kAhead, t), swapped};
            }},
        {"three poses, each followed by a closed-eyed picture",
            [](double t) {
                const FaceSignature::Landmarks *poses[] = {&kAhead, &kLeftwards, &kRightwards};
                const bool closed = std::fmod(t, 0.5) >= 0.4;
                return Shown {shaken(closed ? kBlinking : *poses[int(t / 0.5) % 3], t), closed};
            }},
        {"two open-eyed poses, no blink",
            [](double t) {
                return Shown {nearerTurned(int(t / 0.3) % 2 ? kLeftwards : kAhead, t), false};
            }},
        {"two pictures of one moment, the eyes closed in every third",
            [](double t) {
                return Shown {shaken(kAhead, t), std::lround(t / 0.06) % 3 == 2};
            }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const FaceLiveness::Verdict v = look(c.shown);
        EXPECT_EQ(v.call, kNotOneFace) << "largest step " << v.largestStep;
        // The face jumped, or the eyes closed more often than a face blinks.
        EXPECT_TRUE((v.jumps >= 1 && v.largestStep > 1) || v.closings > FaceLiveness().mostClosings)
            << v.jumps << " jumps, eyes closed " << v.closings << " times";
        EXPECT_FALSE(v.depthMeasured);
        EXPECT_FALSE(v.depthConfirmed);
    }
}

TEST(FaceLiveness, OnePictureHeldAnyWayStaysOneFaceAndIsFlat)
{
    const struct
    {
        const char *what;
        std::function<Shown(double)> shown;
    } cases[] = {
        {"shaken",
            [](double t) { return Shown {shaken(pictured(kAhead, 1, 0, 1, 0.4 * std::sin(2 * kPi * t), 0), t)}; }},
        {"nearer and further, turned", [](double t) { return Shown {nearerTurned(kLeftwards, t)}; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const FaceLiveness::Verdict v = look(c.shown);
        EXPECT_EQ(v.jumps, 0);
        EXPECT_LT(v.largestStep, 0.1);
        EXPECT_TRUE(v.depthMeasured);
        EXPECT_EQ(v.call, kFlat) << "depth " << v.depth;
    }
}

TEST(FaceLiveness, AHeadTurningAtTheCamerasRateIsOneFaceAndSolid)
{
    // Turning ±0.4 rad and nodding once a look, its eyes closing for two readings.
    const FaceLiveness::Verdict v = look([](double t) {
        return Shown {turned(face(), 0.4 * std::sin(2 * kPi * t / 2.46), 0.15 * std::cos(2 * kPi * t / 2.46)),
            t > 1.0 && t < 1.1};
    });
    EXPECT_EQ(v.jumps, 0);
    EXPECT_EQ(v.gaps, 0);
    EXPECT_EQ(v.closings, 1);
    EXPECT_LT(v.largestStep, 0.5);
    EXPECT_TRUE(v.depthConfirmed) << "depth " << v.depth;
    EXPECT_EQ(v.call, FaceLiveness::Call::live());
}

namespace {

// The head turning and nodding once a look, its eyes closing for two readings.
Shown headAt(double t)
{
    return Shown {
        turned(face(), 0.4 * std::sin(2 * kPi * t / 2.46), 0.15 * std::cos(2 * kPi * t / 2.46)), t > 1.0 && t < 1.1};
}

// The landmark model's mis-fit of the head as it was at t: the jaw line and a brow pulled out
// of shape. dlib mis-fits so beside a blink, and the same way beside each.
Shown misfitted(double t)
{
    FaceSignature::Landmarks l = headAt(t).landmarks;
    for (size_t i = 0; i < l.faceContour->size(); ++i)
        (*l.faceContour)[i].y += 0.04 * std::sin(double(i) * 1.7);
    for (FacePoint &p : *l.leftEyebrow)
        p.y += 0.03;
    return Shown {l};
}

bool atReading(double t, std::initializer_list<int> readings)
{
    return std::find(readings.begin(), readings.end(), int(std::lround(t / 0.06))) != readings.end();
}

} // namespace

TEST(FaceLiveness, AMisfitReadingIsLeftOutButAPictureShownAgainAndAgainIsNot)
{
    // A reading unlike every other never jumps (its steps are measured against its own
    // distance to the rest); a mis-fit or a picture that comes back is its own nearest, and
    // its steps jump unless it is left out.
    const auto picture = [](double t) { return nearerTurned(kLeftwards, t); };
    const struct
    {
        const char *what;
        std::function<Shown(double)> shown;
        FaceLiveness::Call call;
        int glitches;
    } cases[] = {
        {"a head mis-fitted once", [](double t) { return atReading(t, {20}) ? misfitted(t) : headAt(t); },
            FaceLiveness::Call::live(), 0},
        {"a head mis-fitted to the same shape twice",
            [](double t) {
                return atReading(t, {8, 30}) ? misfitted(0.5) : headAt(t);
            },
            FaceLiveness::Call::live(), 1},
        {"a head mis-fitted to the same shape four times: more than a look's glitches",
            [](double t) {
                return atReading(t, {5, 14, 26, 35}) ? misfitted(0.5) : headAt(t);
            },
            kNotOneFace, 2},
        {"a head, a closed-eyed picture shown for one reading twice",
            [](double t) {
                return atReading(t, {8, 30}) ? Shown {kBlinking, true} : headAt(t);
            },
            kNotOneFace, 0},
        {"a picture, another pose shown for one reading twice: the picture alone is flat",
            [&](double t) {
                return Shown {atReading(t, {10, 30}) ? nearerTurned(kAhead, t) : picture(t)};
            },
            kFlat, 1},
        {"a picture, another pose shown for one reading four times",
            [&](double t) {
                return Shown {atReading(t, {5, 14, 26, 35}) ? nearerTurned(kAhead, t) : picture(t)};
            },
            kNotOneFace, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const FaceLiveness::Verdict v = look(c.shown);
        EXPECT_EQ(v.call, c.call) << "largest step " << v.largestStep << ", depth " << v.depth;
        EXPECT_EQ(v.glitches, c.glitches);
        if (c.call == FaceLiveness::Call::live()) {
            EXPECT_EQ(v.jumps, 0);
            EXPECT_TRUE(v.depthConfirmed) << "depth " << v.depth;
        } else {
            EXPECT_FALSE(v.depthConfirmed) << "depth " << v.depth;
        }
    }
}

namespace {

// The landmark model's jitter: every point moved by its own normal deviate of `spread`, the
// same for the same seed.
FaceSignature::Landmarks jittered(const FaceSignature::Landmarks &l, unsigned seed, double spread)
{
    std::mt19937 random(seed);
    const auto deviate = [&] {
        const double u = (double(random()) + 0.5) / 4294967296.0, v = (double(random()) + 0.5) / 4294967296.0;
        return spread * std::sqrt(-2 * std::log(u)) * std::cos(2 * kPi * v);
    };
    return moved(l, [&](FacePoint p) { return FacePoint {p.x + deviate(), p.y + deviate()}; });
}

} // namespace

TEST(FaceLiveness, PicturesOfTwoLikePosesAreNotOneFaceWhereTheirSingleStepsHideInTheJitter)
{
    // 15 readings a second with a landmark model's jitter, the reading after each swap (every
    // 0.3 s, as a hand changes pictures) blurred and fitted four times as loosely. Its jitter
    // hides the swap's single step; two readings either side of it jitter less.
    constexpr double kStep = 1.0 / 15;
    const auto jitter = [](const FaceSignature::Landmarks &l, double t) {
        return jittered(l, unsigned(std::lround(t / kStep)) + 1, std::fmod(t, 0.3) < kStep ? 0.016 : 0.004);
    };
    const FaceSignature::Landmarks alike = turned(face(), 0.25, 0.03);
    const auto head = [&](double t) { return Shown {jitter(headAt(t).landmarks, t), headAt(t).closed}; };
    FaceLiveness singleStepsOnly;
    singleStepsOnly.pairedJumpOverJitter = std::numeric_limits<double>::infinity();
    const struct
    {
        const char *what;
        std::function<Shown(double)> shown;
        std::function<bool(int)> lost;
        FaceLiveness::Call call;
    } cases[] = {
        {"two like poses in turn, nearer and further, turned",
            [&](double t) { return Shown {jitter(nearerTurned(int(t / 0.3) % 2 ? alike : kAhead, t), t)}; }, {},
            kNotOneFace},
        {"a head turning and nodding", head, {}, FaceLiveness::Call::live()},
        {"a head turning and nodding, one reading in seven lost", head, [](int i) { return i % 7 == 3; },
            FaceLiveness::Call::live()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const FaceLiveness::Verdict v = look(c.shown, {}, kStep, c.lost);
        EXPECT_EQ(v.call, c.call) << "largest step " << v.largestStep << ", depth " << v.depth;
        const FaceLiveness::Verdict single = look(c.shown, {}, kStep, c.lost, singleStepsOnly);
        EXPECT_EQ(single.jumps, 0) << "largest single step " << single.largestStep;
        // Judged by single steps alone, the pictures' difference reads as a solid face's depth.
        EXPECT_TRUE(single.depthConfirmed) << "depth " << single.depth;
        if (c.call == FaceLiveness::Call::live()) {
            EXPECT_EQ(v.jumps, 0);
        }
    }
}

TEST(FaceLiveness, EyesFlutteringThroughOneBlinkCloseOnce)
{
    // Closed, open for one reading, closed again 0.12 s after the first: one blink. The same
    // a second later is a second blink.
    const auto eyes = [](std::initializer_list<int> closed) {
        return look([closed](double t) { return Shown {headAt(t).landmarks, atReading(t, closed)}; });
    };
    const FaceLiveness::Verdict once = eyes({16, 18});
    EXPECT_EQ(once.closings, 1);
    EXPECT_EQ(once.call, FaceLiveness::Call::live());
    const FaceLiveness::Verdict twice = eyes({16, 18, 34, 36});
    EXPECT_EQ(twice.closings, 2);
    EXPECT_EQ(twice.call, FaceLiveness::Call::live());
    const FaceLiveness::Verdict thrice = eyes({6, 8, 20, 22, 34, 36});
    EXPECT_EQ(thrice.closings, 3);
    EXPECT_EQ(thrice.call, kNotOneFace);
    // A closed-eyed picture back 0.18 s after each closing is no flutter: four closings.
    const FaceLiveness::Verdict swapped = eyes({6, 9, 20, 23});
    EXPECT_EQ(swapped.closings, 4);
    EXPECT_EQ(swapped.call, kNotOneFace);
}

TEST(FaceLiveness, NothingIsJudgedAcrossAGapInTheReadings)
{
    const auto head = [](double t) {
        return Shown {turned(face(), 0.4 * std::sin(2 * kPi * t / 2.46), 0.15 * std::cos(2 * kPi * t / 2.46))};
    };
    // Two pictures, each tilted, the swap hidden in the gap: each run alone is flat.
    const FaceLiveness::Verdict swapped = look(
        [](double t) {
            return Shown {pictured(t < 1.2 ? kAhead : kLeftwards, 1, 0, 1, 0.5 * std::sin(2 * kPi * t / 1.1), 0)};
        },
        {1.2});
    EXPECT_EQ(swapped.gaps, 1);
    EXPECT_EQ(swapped.jumps, 0);
    EXPECT_FALSE(swapped.depthConfirmed) << "depth " << swapped.depth;
    EXPECT_EQ(swapped.call, kFlat);

    // The head with one gap, or a gap every few readings: whatever the gap hid went unseen, so
    // neither is live, whatever its runs show.
    const FaceLiveness::Call kGappy = FaceLiveness::Call::undecided(FaceLiveness::kGappy);
    const FaceLiveness::Verdict once = look(head, {1.2});
    EXPECT_EQ(once.gaps, 1);
    EXPECT_EQ(once.call, kGappy);
    const FaceLiveness::Verdict twice = look(head, {0.7, 1.4});
    EXPECT_EQ(twice.gaps, 2);
    EXPECT_EQ(twice.call, kGappy);
    // So many gaps that the readings come too slowly on average: not judged at all.
    const FaceLiveness::Verdict often = look(head, {0.5, 1.0, 1.5, 2.0});
    EXPECT_FALSE(often.depthMeasured);
    EXPECT_EQ(often.call, FaceLiveness::Call::undecided(FaceLiveness::kTooFewFrames));
}

TEST(FaceLiveness, TheContinuityListsEachStepWithItsTimeAndSharesOfTheLine)
{
    // What the face-match bench prints for a refused look: which step jumped, by how much, over
    // how long. The steps chain the kept readings in order, and they alone make the counts.
    const auto head = [](double t) {
        return Shown {turned(face(), 0.4 * std::sin(2 * kPi * t / 2.46), 0.15 * std::cos(2 * kPi * t / 2.46))};
    };
    const struct
    {
        const char *what;
        std::function<Shown(double)> shown;
        std::vector<double> gapsAfter;
        bool jumped;
    } cases[] = {
        {"a head turning", head, {}, false},
        {"a head turning, one gap", head, {1.2}, false},
        {"two poses in turn, nearer and further",
            [](double t) { return Shown {nearerTurned(int(t / 0.3) % 2 ? kLeftwards : kAhead, t)}; }, {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const FaceLiveness liveness = filled(c.shown, c.gapsAfter);
        const FaceLiveness::Continuity continuity = liveness.continuity();
        ASSERT_FALSE(continuity.steps.empty());
        int gaps = 0, jumps = 0;
        double largest = 0;
        for (size_t k = 0; k < continuity.steps.size(); ++k) {
            const FaceLiveness::Continuity::Step &step = continuity.steps[k];
            EXPECT_LT(step.from, step.to);
            if (k > 0)
                EXPECT_EQ(step.from, continuity.steps[k - 1].to);
            EXPECT_NEAR(step.seconds, liveness.samples[step.to].at - liveness.samples[step.from].at, 1e-9);
            EXPECT_EQ(step.gap, step.seconds > liveness.longestStep);
            gaps += step.gap;
            if (!step.gap) {
                largest = std::max({largest, step.single, step.paired});
                jumps += std::max(step.single, step.paired) > 1;
            }
        }
        EXPECT_EQ(gaps, continuity.gaps);
        EXPECT_EQ(gaps, int(c.gapsAfter.size()));
        EXPECT_EQ(jumps, continuity.jumps);
        EXPECT_EQ(jumps > 0, c.jumped);
        EXPECT_DOUBLE_EQ(largest, continuity.largestStep);
    }
}

TEST(FaceLiveness, ALookReadTooSlowlyToFollowAHeadIsNeitherLiveNorASpoof)
{
    const auto head = [](double t) {
        return Shown {turned(face(), 0.4 * std::sin(2 * kPi * t / 2.46), 0.15 * std::cos(2 * kPi * t / 2.46)),
            t > 1.0 && t < 1.1};
    };
    const auto twoPoses = [](double t) {
        return Shown {nearerTurned(int(t / 0.3) % 2 ? kLeftwards : kAhead, t), false};
    };
    const auto picture = [](double t) { return Shown {nearerTurned(kLeftwards, t)}; };
    const auto everySeventh = [](int i) { return i % 7 == 3; };
    const FaceLiveness::Call kTooFewFrames = FaceLiveness::Call::undecided(FaceLiveness::kTooFewFrames);
    const struct
    {
        const char *what;
        std::function<Shown(double)> shown;
        double step;
        std::function<bool(int)> lost;
        FaceLiveness::Call call;
        bool confirmed;
    } cases[] = {
        {"a head at 10 readings a second", head, 0.1, {}, kTooFewFrames, false},
        {"a head at 15 readings a second", head, 1.0 / 15, {}, FaceLiveness::Call::live(), true},
        {"a head at 15 a second, one reading in seven lost", head, 1.0 / 15, everySeventh, FaceLiveness::Call::live(),
            true},
        {"two poses in turn at 10 a second", twoPoses, 0.1, {}, kTooFewFrames, false},
        {"two poses in turn at 15 a second", twoPoses, 1.0 / 15, {}, kNotOneFace, false},
        {"a picture at 10 a second", picture, 0.1, {}, kTooFewFrames, false},
        {"a picture at 15 a second", picture, 1.0 / 15, {}, kFlat, false},
        {"a head at 13 readings a second", head, 1.0 / 13, {}, FaceLiveness::Call::live(), true},
        {"a head at 12 readings a second", head, 1.0 / 12, {}, kTooFewFrames, false},
        {"a head at 11 readings a second", head, 1.0 / 11, {}, kTooFewFrames, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const FaceLiveness::Verdict v = look(c.shown, {}, c.step, c.lost);
        EXPECT_EQ(v.call, c.call) << "largest step " << v.largestStep << ", depth " << v.depth;
        EXPECT_EQ(v.depthConfirmed, c.confirmed) << "depth " << v.depth;
        if (!c.lost)
            EXPECT_NEAR(v.meanStep, c.step, 1e-3);
        if (c.call == kTooFewFrames) {
            EXPECT_EQ(v.jumps, 0) << "nothing judged";
            EXPECT_FALSE(v.depthMeasured);
        }
    }
}

namespace {

// Reading times of a look: every `step` seconds over 2.4 s from `from`, without those `lost`
// leaves out (by their place in the camera's order).
std::vector<double> readEvery(double step, const std::function<bool(int)> &lost = {}, double from = 0, double to = 2.4)
{
    std::vector<double> times;
    for (int i = 0; from + step * i <= to + 1e-9; ++i) {
        if (!lost || !lost(i))
            times.push_back(from + step * i);
    }
    return times;
}

std::vector<double> joined(std::vector<double> a, const std::vector<double> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

FaceLiveness::Verdict lookAt(const std::function<Shown(double)> &shown, const std::vector<double> &times)
{
    FaceLiveness liveness;
    for (const double t : times) {
        const Shown frame = shown(t);
        FaceSignature s = *FaceSignature::make(frame.landmarks);
        if (frame.closed)
            s.eyeAspect = 0.1;
        liveness.add(s, FaceLandmarkFrame::make(frame.landmarks), 100 + t);
    }
    return liveness.verdict();
}

} // namespace

TEST(FaceLiveness, ALookTooSparseOrGappyForASwapToBeSeenIsNeverLive)
{
    // Two photos of a blink in a shaking hand, the closed one for every third of the hand's 15
    // steps a second: the same pose, so only the closings give them away, and only when the
    // readings come often enough to see each one. Read sparsely, a swap falls between readings
    // and the two read as one face that blinked; such a look must stay undecided, as must one
    // with a gap, whatever else it shows. A real head read so is no different: undecided too.
    const auto blinkSet = [](double t) { return Shown {shaken(kAhead, t), int(t * 15) % 3 == 2}; };
    // The same with the closed photo taken a moment later, a little turned.
    const FaceSignature::Landmarks aMomentLater = turned(face(), 0.04, 0.02);
    const auto blinkSetApart = [&](double t) {
        const bool closed = int(t * 15) % 3 == 2;
        return Shown {shaken(closed ? aMomentLater : kAhead, t), closed};
    };
    const auto oneInTwo = [](int i) { return i % 2 == 1; };
    const auto threeInTen = [](int i) { return i % 10 == 2 || i % 10 == 5 || i % 10 == 8; };
    const auto gapEvery = [](double step, double every, double gap) {
        std::vector<double> times;
        for (double t = 0, late = 0; t <= 2.4; t += step) {
            late += std::fmod(t + 1e-9, every) < step ? gap : 0;
            times.push_back(t + late);
        }
        return times;
    };
    const struct
    {
        const char *what;
        std::vector<double> times;
    } readings[] = {
        {"8 a second", readEvery(1.0 / 8)},
        {"10 a second", readEvery(0.1)},
        {"12 a second", readEvery(1.0 / 12)},
        {"15 a second, 30 % lost", readEvery(1.0 / 15, threeInTen)},
        {"15 a second, 50 % lost", readEvery(1.0 / 15, oneInTwo)},
        {"20 a second, 50 % lost", readEvery(0.05, oneInTwo)},
        {"a slow start: 6 a second for 1.4 s, then 15",
            joined(readEvery(1.0 / 6, {}, 0, 1.4), readEvery(1.0 / 15, {}, 1.5))},
        {"a slow look with a gap: 24 readings in 2.5 s",
            joined(readEvery(0.1, {}, 0, 0.8), readEvery(0.09, {}, 1.2, 2.5))},
        {"30 a second with a 0.35 s gap every 0.6 s", gapEvery(1.0 / 30, 0.6, 0.35)},
        {"30 a second, one gap at the start", joined({0}, readEvery(1.0 / 30, {}, 0.4, 2.4))},
        {"30 a second, 30 % lost", readEvery(1.0 / 30, threeInTen)},
        {"30 a second, 50 % lost", readEvery(1.0 / 30, oneInTwo)},
        {"15 a second", readEvery(1.0 / 15)},
        {"30 a second", readEvery(1.0 / 30)},
    };
    const std::function<Shown(double)> sets[] = {blinkSet, blinkSetApart};
    for (const auto &r : readings) {
        SCOPED_TRACE(r.what);
        for (size_t set = 0; set < std::size(sets); ++set) {
            SCOPED_TRACE(set == 0 ? "one pose" : "the closed photo a moment later");
            const FaceLiveness::Verdict v = lookAt(sets[set], r.times);
            EXPECT_NE(v.call, FaceLiveness::Call::live()) << v.jumps << " jumps, " << v.gaps << " gaps, eyes closed "
                                                          << v.closings << " times, mean step " << v.meanStep;
            EXPECT_FALSE(v.depthConfirmed);
        }
    }
}

TEST(FaceLiveness, TheOwnersHeadReadOftenEnoughIsStillJudgedWhileTooSparseOrGappyIsNot)
{
    const auto head = [](double t) {
        return Shown {turned(face(), 0.4 * std::sin(2 * kPi * t / 2.46), 0.15 * std::cos(2 * kPi * t / 2.46)),
            t > 1.0 && t < 1.1};
    };
    const auto oneInTwo = [](int i) { return i % 2 == 1; };
    const auto threeInTen = [](int i) { return i % 10 == 2 || i % 10 == 5 || i % 10 == 8; };
    const FaceLiveness::Call kTooFewFrames = FaceLiveness::Call::undecided(FaceLiveness::kTooFewFrames);
    const FaceLiveness::Call kGappy = FaceLiveness::Call::undecided(FaceLiveness::kGappy);
    const struct
    {
        const char *what;
        std::vector<double> times;
        FaceLiveness::Call call;
    } cases[] = {
        {"15 a second", readEvery(1.0 / 15), FaceLiveness::Call::live()},
        {"20 a second", readEvery(0.05), FaceLiveness::Call::live()},
        {"30 a second", readEvery(1.0 / 30), FaceLiveness::Call::live()},
        {"20 a second, 30 % lost", readEvery(0.05, threeInTen), FaceLiveness::Call::live()},
        {"30 a second, 30 % lost", readEvery(1.0 / 30, threeInTen), FaceLiveness::Call::live()},
        {"30 a second, 50 % lost", readEvery(1.0 / 30, oneInTwo), FaceLiveness::Call::live()},
        {"12 a second", readEvery(1.0 / 12), kTooFewFrames},
        {"15 a second, 30 % lost", readEvery(1.0 / 15, threeInTen), kTooFewFrames},
        {"a slow look with a gap: 24 readings in 2.5 s",
            joined(readEvery(0.1, {}, 0, 0.8), readEvery(0.09, {}, 1.2, 2.5)), kTooFewFrames},
        {"30 a second, one gap at the start", joined({0}, readEvery(1.0 / 30, {}, 0.4, 2.4)), kGappy},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const FaceLiveness::Verdict v = lookAt(head, c.times);
        EXPECT_EQ(v.call, c.call) << "mean step " << v.meanStep << ", " << v.gaps << " gaps, depth " << v.depth;
        if (c.call == FaceLiveness::Call::live())
            EXPECT_TRUE(v.depthConfirmed) << "depth " << v.depth;
        if (c.call == kTooFewFrames)
            EXPECT_FALSE(v.depthMeasured) << "nothing measured";
    }
}

TEST(FaceLiveness, WithoutLandmarkFramesDepthIsNeverMeasured)
{
    FaceLiveness liveness;
    liveness.longestMeanStep = 1; // the pace is another rule's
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
