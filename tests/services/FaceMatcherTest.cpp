/*
 * Exercises the face matcher's decision: a probe, given as a list of readings, is compared with
 * enrolled signatures and embeddings, and the result carries a verdict, a reason, distances and
 * thresholds. The shape threshold is passed to each match call, while the appearance threshold
 * travels with the enrolment. The cases cover both measures together, shape alone, an empty
 * enrolment, choosing among several readings, the exact threshold boundary and the printed
 * summary. They share constant signatures and embeddings, and tests that need a variant work on a
 * copy.
 */
#include "FaceFixtures.h"

#include "services/FaceMatcher.h"

#include <gtest/gtest.h>
#include <limits>

using namespace FaceFixtures;

namespace {

const FaceSignature kEnrolled = *FaceSignature::make(face());
// The two looks are perpendicular unit vectors, so their distance is 1 and a look's distance to
// itself is 0, far to either side of the 0.12 threshold.
const FaceEmbedding kLook = *FaceEmbedding::make({1, 0});
const FaceEmbedding kOtherLook = *FaceEmbedding::make({0, 1});

// Either part may be empty, which lets a test supply a reading with only a shape, only a look, or
// neither.
FaceRecogniser::Reading reading(std::optional<FaceSignature> signature, std::optional<FaceEmbedding> embedding = {})
{
    FaceRecogniser::Reading r;
    r.signature = std::move(signature);
    r.embedding = std::move(embedding);
    return r;
}

} // namespace

TEST(FaceMatcher, ShapeAndAppearanceGiveOneOfFourReasons)
{
    const FaceMatcher::Enrolled enrolled {{kEnrolled}, {kLook}, 0.12};
    const struct
    {
        // Against the 0.045 threshold, 0.02 passes and 0.08 fails; crossed with the two looks this
        // gives the four outcomes.
        double shapeShift;
        FaceEmbedding look;
        bool matches;
        const char *reason;
    } cases[] = {
        {0.02, kLook, true, "shape and appearance agree"},
        {0.02, kOtherLook, false, "shape matched but the appearance did not"},
        {0.08, kLook, false, "appearance matched but the shape did not"},
        {0.08, kOtherLook, false, "neither shape nor appearance matched"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        const FaceMatcher::Result r
            = FaceMatcher::match({reading(shifted(kEnrolled, c.shapeShift), c.look)}, enrolled, 0.045);
        EXPECT_EQ(r.matches, c.matches);
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_TRUE(r.usedBoth);
        EXPECT_NEAR(r.geometryDistance, c.shapeShift, 1e-12);
        EXPECT_EQ(r.geometryThreshold, 0.045);
        EXPECT_EQ(r.appearanceThreshold, 0.12);
        ASSERT_TRUE(r.appearanceDistance);
        EXPECT_NEAR(*r.appearanceDistance, c.look == kLook ? 0 : 1, 1e-6);
    }
}

TEST(FaceMatcher, WithoutAnAppearanceOnEitherSideOnlyTheShapeCounts)
{
    const struct
    {
        const char *what;
        // One side lacks an embedding in each case, so a look present only on the other side must
        // not affect the verdict.
        FaceMatcher::Enrolled enrolled;
        FaceRecogniser::Reading probe;
        bool matches;
        const char *reason;
    } cases[] = {
        {"no probe embedding", {{kEnrolled}, {kLook}, 0.12}, reading(kEnrolled), true,
            "shape matched; no appearance available"},
        {"an enrolment without embeddings", {{kEnrolled}, {}, {}}, reading(shifted(kEnrolled, 0.05), kLook), false,
            "shape too far; no appearance available"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const FaceMatcher::Result r = FaceMatcher::match({c.probe}, c.enrolled, 0.045);
        EXPECT_EQ(r.matches, c.matches);
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_FALSE(r.usedBoth);
        EXPECT_FALSE(r.appearanceDistance);
    }
}

TEST(FaceMatcher, NoEnrolmentIsAnInfiniteShapeDistanceWithTheDefaultLookThreshold)
{
    const FaceMatcher::Result r = FaceMatcher::match({reading(kEnrolled, kLook)}, {}, 0.045);
    EXPECT_EQ(r.geometryDistance, std::numeric_limits<double>::infinity());
    // The enrolment supplies no threshold here, so 0.15 is the fallback.
    EXPECT_EQ(r.appearanceThreshold, 0.15);
    EXPECT_FALSE(r.matches);
    EXPECT_EQ(r.reason, "shape too far; no appearance available");
    EXPECT_EQ(r.summary(), "shape inf/0.045 · no appearance");
}

TEST(FaceMatcher, TakesTheLastSignatureAndTheLastEmbeddingFromDifferentReadings)
{
    const FaceMatcher::Enrolled enrolled {{kEnrolled}, {kLook}, 0.12};
    // The first shape, 0.5 away, and the look at distance 1 would both fail, so agreement requires
    // later values to replace earlier ones. Empty parts must not erase what an earlier reading
    // supplied.
    const FaceMatcher::Result r
        = FaceMatcher::match({reading(shifted(kEnrolled, 0.5)), reading(kEnrolled), reading(std::nullopt),
                                 reading(std::nullopt, kOtherLook), reading(std::nullopt, kLook)},
            enrolled, 0.045);
    EXPECT_EQ(r.reason, "shape and appearance agree");
    EXPECT_EQ(r.geometryDistance, 0);
}

TEST(FaceMatcher, ADistanceEqualToTheThresholdPasses)
{
    FaceSignature probe = kEnrolled;
    probe.features.assign(probe.features.size(), 0);
    FaceSignature enrolled = probe;
    // 0.0625 is a power of two, exact in binary, so the equality check is not blurred by rounding.
    for (size_t i = 0; i < enrolled.features.size(); i += 2)
        enrolled.features[i] = 0.0625;
    const FaceMatcher::Result r = FaceMatcher::match({reading(probe)}, {{enrolled}, {}, {}}, 0.0625);
    EXPECT_EQ(r.geometryDistance, 0.0625);
    EXPECT_TRUE(r.matches);
}

TEST(FaceMatcher, SummaryPrintsDistancesWithFourDecimalsAndThresholdsWithThree)
{
    FaceMatcher::Result r;
    r.geometryDistance = 0.0271;
    r.geometryThreshold = 0.045;
    EXPECT_EQ(r.summary(), "shape 0.0271/0.045 · no appearance");
    // Until this is set, the summary ends in "no appearance".
    r.appearanceDistance = 0.0874;
    r.appearanceThreshold = 0.12;
    EXPECT_EQ(r.summary(), "shape 0.0271/0.045 · look 0.0874/0.120");
}
