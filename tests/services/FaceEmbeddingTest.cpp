/*
 * Checks the arithmetic that face matching rests on: embeddings as unit vectors compared by cosine
 * distance, and the transform that brings a face's eyes and mouth onto fixed points of a 160-pixel
 * square. Input that cannot give a meaningful result must come back as an empty optional or as a
 * fixed distance, never as NaN. Expected values are worked out by hand, so most comparisons allow
 * for rounding.
 */
#include "services/FaceEmbedding.h"
#include "core/JsonWriter.h"
#include "services/FaceAligner.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>

namespace {

// Cosine and sine are never both zero, so make succeeds and the dereference holds. The distance
// between unitAt(0) and unitAt(t) is 1 - cos(t).
FaceEmbedding unitAt(double radians)
{
    return *FaceEmbedding::make({float(std::cos(radians)), float(std::sin(radians))});
}

} // namespace

TEST(FaceEmbedding, NormalisesToUnitLengthOrGivesNothing)
{
    const auto e = FaceEmbedding::make({3, 4});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->values, (std::vector<float> {0.6f, 0.8f}));
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Besides empty, zero and non-finite input, a vector as short as 1e-7 is refused, though
    // dividing by its length would be possible.
    const std::vector<float> refused[] = {{}, {0, 0}, {1e-7f}, {1, nan}, {inf, 1}, {-inf}};
    for (const auto &values : refused)
        EXPECT_FALSE(FaceEmbedding::make(values)) << ::testing::PrintToString(values);
}

TEST(FaceEmbedding, BestDistanceIsTheSmallestCosineDistance)
{
    const FaceEmbedding probe = *FaceEmbedding::make({1, 2, 3});
    // Flipping the signs keeps the length at 1, so the cosine is -1 and the distance 1 - (-1) = 2,
    // the largest there is.
    FaceEmbedding negated = probe;
    for (float &v : negated.values)
        v = -v;
    const FaceEmbedding shorter = *FaceEmbedding::make({1, 2});

    EXPECT_NEAR(FaceEmbedding::bestDistance(probe, {probe}), 0, 1e-6);
    EXPECT_NEAR(FaceEmbedding::bestDistance(probe, {negated}), 2, 1e-6);
    // Embeddings that cannot be compared, through unequal lengths or no values, count as exactly
    // 1. An empty list gives infinity instead, which no finite limit accepts.
    EXPECT_EQ(FaceEmbedding::bestDistance(probe, {shorter}), 1.0);
    EXPECT_EQ(FaceEmbedding::bestDistance(FaceEmbedding {}, {FaceEmbedding {}}), 1.0);
    EXPECT_EQ(FaceEmbedding::bestDistance(probe, {}), std::numeric_limits<double>::infinity());
    EXPECT_NEAR(FaceEmbedding::bestDistance(probe, {negated, shorter, probe}), 0, 1e-6);
}

TEST(FaceEmbedding, SpreadIsTheLargestPairDistance)
{
    EXPECT_EQ(FaceEmbedding::spread({}), 0);
    EXPECT_EQ(FaceEmbedding::spread({unitAt(0.3)}), 0);
    // Three unit vectors whose largest pair distance is 0.05.
    const double a = std::acos(1 - 0.02), b = std::acos(1 - 0.05);
    // The pairs lie 0.02, 0.05 and about 0.007 apart, so comparing neighbours alone would give
    // 0.02.
    EXPECT_NEAR(FaceEmbedding::spread({unitAt(0), unitAt(a), unitAt(b)}), 0.05, 1e-6);
    EXPECT_EQ(FaceEmbedding::spread({unitAt(0), *FaceEmbedding::make({1, 0, 0})}), 1.0) << "unequal lengths count 1";
}

TEST(FaceEmbedding, ReadsTheStoredValuesAsTheyAre)
{
    JsonWriter json;
    // Built without make, so the length is about 2.06. Reading must return these values unchanged
    // rather than normalise them again.
    FaceEmbedding {{0.5f, 2.0f}}.write(json);
    EXPECT_EQ(json.text(), R"({"values":[0.5,2.0]})");
    EXPECT_EQ(FaceEmbedding::read(QJsonDocument::fromJson(json.text()).object()), (FaceEmbedding {{0.5f, 2.0f}}));
    EXPECT_FALSE(FaceEmbedding::read(QJsonDocument::fromJson(R"({"value":[1]})").object()));
    EXPECT_FALSE(FaceEmbedding::read(QJsonDocument::fromJson(R"({"values":[1,null]})").object()));
}

TEST(FaceAligner, CanonicalPointsAreTheTemplateScaledTo160InBothOrientations)
{
    const auto down = FaceAligner::canonicalPoints(false);
    const auto up = FaceAligner::canonicalPoints(true);
    EXPECT_EQ(down[0], (FacePoint {54.70657142857143, 73.85185714285714}));
    EXPECT_EQ(down[1], (FacePoint {105.04542857142857, 73.57342857142856}));
    EXPECT_EQ(down[2], (FacePoint {80.19942857142857, 131.83542857142857}));
    EXPECT_EQ(up[0], (FacePoint {54.70657142857143, 86.14814285714286}));
    EXPECT_EQ(up[1], (FacePoint {105.04542857142857, 86.42657142857144}));
    EXPECT_EQ(up[2], (FacePoint {80.19942857142857, 28.164571428571435}));
    for (int i = 0; i < 3; ++i) {
        // Turning the y axis over changes y alone: 73.85 from one edge is 86.15 from the other.
        EXPECT_EQ(up[i].x, down[i].x);
        EXPECT_NEAR(up[i].y, 160 - down[i].y, 1e-12);
    }
    EXPECT_LT(up[2].y, up[0].y) << "the mouth is below the eyes with y upwards";
}

TEST(FaceAligner, SimilarityTransformFitsRotationScaleAndShift)
{
    const std::vector<FacePoint> square = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    const struct
    {
        const char *what;
        std::vector<FacePoint> to;
        // Order is a, b, c, d, tx, ty, with x' = a·x + c·y + tx and y' = b·x + d·y + ty. In the
        // quarter turn (2, 2) goes to (-2 + 10, 2) = (8, 2).
        FaceAligner::Transform expected;
    } cases[] = {
        {"the same list", square, {1, 0, 0, 1, 0, 0}},
        {"scaled by 2 about the centroid", {{-1, -1}, {3, -1}, {3, 3}, {-1, 3}}, {2, 0, 0, 2, -1, -1}},
        {"a quarter turn and a shift", {{10, 0}, {10, 2}, {8, 2}, {8, 0}}, {0, 1, -1, 0, 10, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto t = FaceAligner::similarityTransform(square, c.to);
        ASSERT_TRUE(t);
        for (auto [got, want] : {std::pair {t->a, c.expected.a}, {t->b, c.expected.b}, {t->c, c.expected.c},
                 {t->d, c.expected.d}, {t->tx, c.expected.tx}, {t->ty, c.expected.ty}})
            EXPECT_NEAR(got, want, 1e-12);
    }

    // Measured eyes and mouth of a tilted face land on the canonical points.
    const auto canonical = FaceAligner::canonicalPoints(true);
    const std::vector<FacePoint> target(canonical.begin(), canonical.end());
    std::vector<FacePoint> measured;
    // Turns the target by a rotation with cosine 0.8 and sine 0.6, halves it and shifts it by
    // (300, 200); the fit has to undo all three.
    for (const FacePoint &p : target)
        measured.push_back({300 + 0.5 * (p.x * 0.8 - p.y * 0.6), 200 + 0.5 * (p.x * 0.6 + p.y * 0.8)});
    const auto t = FaceAligner::similarityTransform(measured, target);
    ASSERT_TRUE(t);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(t->map(measured[i]).x, target[i].x, 1e-9);
        EXPECT_NEAR(t->map(measured[i]).y, target[i].y, 1e-9);
    }

    // No fit exists for a single pair, for lists of unequal length, or for source points that all
    // coincide and so have neither scale nor direction.
    EXPECT_FALSE(FaceAligner::similarityTransform({{1, 1}}, {{2, 2}}));
    EXPECT_FALSE(FaceAligner::similarityTransform(square, {{0, 0}, {1, 1}}));
    EXPECT_FALSE(FaceAligner::similarityTransform({{3, 3}, {3, 3}, {3, 3}}, {{0, 0}, {1, 0}, {0, 1}}));
}
