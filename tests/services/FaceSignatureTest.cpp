/*
 * Checks the geometry that turns facial landmarks into comparable numbers. Landmarks are first
 * mapped by the aligner into a frame fixed by the two eye centres, then either resampled into a
 * signature of constant length or kept raw in a landmark frame. Signatures are compared by mean
 * point distance and stored as JSON. The inputs come from one fixture face, which the tests roll,
 * shift or strip of regions, so expected values can be worked out by hand. Missing or degenerate
 * input must give an empty result, a zero or an infinite distance.
 */
#include "FaceFixtures.h"

#include "core/JsonWriter.h"
#include "services/FaceLandmarkFrame.h"
#include "services/FaceSignature.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>

using namespace FaceFixtures;
using Points = FaceSignature::Points;

TEST(FaceSignature, ResamplingSpreadsPointsEvenlyAlongThePolyline)
{
    // The requested count decides the size of the result, even for an empty list, which is filled
    // with the origin. In the L the length is 1 + 3 = 4, so five points lie 1 apart along it and
    // the corner falls on the second.
    const struct
    {
        const char *what;
        Points points;
        int count;
        Points expected;
    } cases[] = {
        {"a segment to three", {{0, 0}, {2, 0}}, 3, {{0, 0}, {1, 0}, {2, 0}}},
        {"an empty list to two", {}, 2, {{0, 0}, {0, 0}}},
        {"any list to none", {{1, 1}, {3, 4}}, 0, {}},
        {"one point to three", {{0.4, 0.2}}, 3, {{0.4, 0.2}, {0.4, 0.2}, {0.4, 0.2}}},
        {"many to one keeps the first", {{5, 5}, {6, 6}}, 1, {{5, 5}}},
        {"coinciding points", {{0.3, 0.3}, {0.3, 0.3}, {0.3, 0.3}}, 4, Points(4, FacePoint {0.3, 0.3})},
        {"an L by arc length", {{0, 0}, {1, 0}, {1, 3}}, 5, {{0, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 3}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Points got = FaceSignature::resample(c.points, c.count);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, c.expected[i].x, 1e-12) << i;
            EXPECT_NEAR(got[i].y, c.expected[i].y, 1e-12) << i;
        }
    }
}

TEST(FaceSignature, TheEyeFrameHoldsTheEyesAtMinusAndPlusAHalfWhateverTheRoll)
{
    for (double degrees : {0.0, 17.0, 90.0, -75.0, 180.0, 233.0}) {
        SCOPED_TRACE(degrees);
        const FaceSignature::Landmarks l = rolled(face(), degrees * std::numbers::pi / 180);
        const auto align = FaceSignature::aligner(l);
        ASSERT_TRUE(align);
        // Mean of the outline's points. Dividing inside the sum keeps it a plain average, the same
        // centre the aligner has to place at x = ±0.5.
        const auto centre = [](const Points &p) {
            FacePoint c;
            for (const FacePoint &q : p)
                c = {c.x + q.x / p.size(), c.y + q.y / p.size()};
            return c;
        };
        const FacePoint left = (*align)(centre(*l.leftEye));
        const FacePoint right = (*align)(centre(*l.rightEye));
        EXPECT_NEAR(left.x, -0.5, 1e-12);
        EXPECT_NEAR(left.y, 0, 1e-12);
        EXPECT_NEAR(right.x, 0.5, 1e-12);
        EXPECT_NEAR(right.y, 0, 1e-12);
        // So the whole signature ignores the roll.
        EXPECT_NEAR(FaceSignature::distance(*FaceSignature::make(l), *FaceSignature::make(face())), 0, 1e-12);
    }
}

TEST(FaceSignature, AFaceWithEveryRegionGives63PointsAndTheMeanEyeAspect)
{
    const auto signature = FaceSignature::make(face());
    ASSERT_TRUE(signature);
    // Each of the 63 points contributes an x and a y, hence 126 numbers.
    EXPECT_EQ(signature->features.size(), 126u);
    EXPECT_NEAR(signature->eyeAspect, 1.0 / 3.0, 1e-12);
    // The first sample of the left eye, mapped: its rightmost point, 0.06 right of its centre.
    EXPECT_NEAR(signature->features[0], -0.5 + 0.06 / 0.4, 1e-12);
}

TEST(FaceSignature, EyesCloserThanTheLeastDistanceGiveNoSignature)
{
    // Both points of an eye coincide, so its centre is exactly that point and the eye distance
    // equals rightX. The limit itself, 0.05, is still refused; 0.0501 is the first value tried
    // above it.
    const auto withEyesAt = [](double rightX) {
        FaceSignature::Landmarks l = face();
        l.leftEye = Points {{0, 0.6}, {0, 0.6}};
        l.rightEye = Points {{rightX, 0.6}, {rightX, 0.6}};
        return l;
    };
    EXPECT_FALSE(FaceSignature::make(withEyesAt(0.05)));
    EXPECT_FALSE(FaceSignature::aligner(withEyesAt(0.05)));
    const auto apart = FaceSignature::make(withEyesAt(0.0501));
    ASSERT_TRUE(apart);
    EXPECT_EQ(apart->eyeAspect, 0) << "two points per eye cannot be measured";
}

TEST(FaceSignature, AMissingOrSinglePointRegionGivesNoSignatureNorLandmarkFrame)
{
    using Region = std::optional<Points> FaceSignature::Landmarks::*;
    // Pointers to members let one loop damage one region at a time while the others stay intact,
    // so a refusal can be blamed on that region alone.
    const Region regions[] = {&FaceSignature::Landmarks::leftEye, &FaceSignature::Landmarks::rightEye,
        &FaceSignature::Landmarks::leftEyebrow, &FaceSignature::Landmarks::rightEyebrow,
        &FaceSignature::Landmarks::nose, &FaceSignature::Landmarks::noseCrest, &FaceSignature::Landmarks::outerLips,
        &FaceSignature::Landmarks::faceContour};
    for (size_t i = 0; i < std::size(regions); ++i) {
        SCOPED_TRACE(i);
        FaceSignature::Landmarks absent = face();
        absent.*regions[i] = std::nullopt;
        EXPECT_FALSE(FaceSignature::make(absent));
        EXPECT_FALSE(FaceLandmarkFrame::make(absent));
        FaceSignature::Landmarks empty = face();
        empty.*regions[i] = Points {};
        EXPECT_FALSE(FaceLandmarkFrame::make(empty));
        FaceSignature::Landmarks single = face();
        single.*regions[i] = Points {{0.5, 0.5}};
        EXPECT_FALSE(FaceSignature::make(single));
        EXPECT_TRUE(FaceLandmarkFrame::make(single)) << "a frame keeps the raw points; one is enough";
    }
}

TEST(FaceSignature, EyeAspectIsZeroForAnOutlineOfThreePointsOrOnAVerticalLine)
{
    // The left outline has too few points to measure and the right one has height but no width,
    // since its x is 0.7 throughout. Both must count as 0, or their mean would not be 0. The
    // centres stay 0.4 apart, so a signature still exists.
    FaceSignature::Landmarks l = face();
    l.leftEye = Points {{0.25, 0.6}, {0.3, 0.63}, {0.35, 0.6}};
    l.rightEye = Points {{0.7, 0.58}, {0.7, 0.6}, {0.7, 0.62}, {0.7, 0.64}};
    const auto signature = FaceSignature::make(l);
    ASSERT_TRUE(signature);
    EXPECT_EQ(signature->eyeAspect, 0);
}

TEST(FaceSignature, BestDistanceIsTheSmallestMeanPointDistance)
{
    const FaceSignature probe = *FaceSignature::make(face());
    const double inf = std::numeric_limits<double>::infinity();
    // Ten numbers against 126 cannot be paired point by point. Such a template counts as
    // infinitely far and must not hide a usable one later in the list.
    FaceSignature otherLength = probe;
    otherLength.features.resize(10);
    FaceSignature blinking = probe;
    blinking.eyeAspect = 0.05;

    EXPECT_EQ(FaceSignature::bestDistance(probe, {}), inf);
    EXPECT_EQ(FaceSignature::bestDistance(probe, {otherLength}), inf);
    EXPECT_EQ(FaceSignature::bestDistance(FaceSignature {}, {FaceSignature {}}), inf);
    EXPECT_EQ(FaceSignature::bestDistance(probe, {probe}), 0);
    // The candidates lie 0.3, infinity and 0.02 away; the negative shift counts by its size, so
    // the last one wins.
    EXPECT_NEAR(
        FaceSignature::bestDistance(probe, {shifted(probe, 0.3), otherLength, shifted(probe, -0.02)}), 0.02, 1e-12);
    // The eye aspect takes no part in the distance, so a blink does not make a face look
    // different, yet equality does compare it.
    EXPECT_EQ(FaceSignature::bestDistance(probe, {blinking}), 0);
    EXPECT_NE(probe, blinking);
}

TEST(FaceSignature, ReadsBackWhatItWritesAndNeedsBothKeys)
{
    const FaceSignature signature {{0.5, -0.25, 1.0}, 0.3};
    JsonWriter json;
    signature.write(json);
    EXPECT_EQ(json.text(), R"({"features":[0.5,-0.25,1.0],"eyeAspect":0.3})");
    EXPECT_EQ(FaceSignature::read(QJsonDocument::fromJson(json.text()).object()), signature);
    for (const char *bad : {R"({"features":[1]})", R"({"eyeAspect":0.3})", R"({"features":["1"],"eyeAspect":0.3})",
             R"({"features":[1],"eyeAspect":"0.3"})", R"([1])"}) {
        SCOPED_TRACE(bad);
        const QJsonDocument doc = QJsonDocument::fromJson(bad);
        // The last case is an array, passed on as such so that read also meets a value that is no
        // object.
        EXPECT_FALSE(FaceSignature::read(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array())));
    }
}

TEST(FaceLandmarkFrame, KeepsEveryRawPointInTheEyeFrameWithTheRegionCounts)
{
    const auto frame = FaceLandmarkFrame::make(rolled(face(), 0.4));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->counts, (std::vector<int> {8, 8, 5, 5, 7, 4, 12, 17}));
    // The regions add up to 66 raw points, stored as x and y in turn: 132 numbers, without
    // resampling.
    EXPECT_EQ(frame->points.size(), 2u * (8 + 8 + 5 + 5 + 7 + 4 + 12 + 17));
    EXPECT_NEAR(frame->points[0], -0.5 + 0.06 / 0.4, 1e-12);
    EXPECT_NEAR(frame->points[1], 0, 1e-12);
}
