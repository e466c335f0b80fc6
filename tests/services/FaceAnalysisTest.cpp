// The pure parts of the face analysis: head pose from points, the regions of the 68-point
// scheme, and the appearance of faces that are too small.
#include "services/FaceAnalysis.h"
#include "platform/FaceBackend.h"
#include "services/FacePose.h"

#include <QColor>
#include <QImage>
#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr QSizeF kPicture(640, 480);

// The generic head turned by (yaw, pitch, roll) in camera axes, a metre away and (x, y) off
// the camera's axis, projected with the estimator's own camera; the 62 points it does not fit
// sit at the centre.
std::vector<QPointF> headPoints(double yaw, double pitch, double roll, double width = 1, double x = 0, double y = 0)
{
    const double cy = std::cos(yaw), sy = std::sin(yaw);
    const double cp = std::cos(pitch), sp = std::sin(pitch);
    const double cr = std::cos(roll), sr = std::sin(roll);
    std::vector<QPointF> points(68, QPointF(kPicture.width() / 2, kPicture.height() / 2));
    for (size_t i = 0; i < FacePose::kPointIndices.size(); ++i) {
        const auto &[hx, y0, z0] = FacePose::kHeadPoints[i];
        const double x0 = hx * width;
        // Rx(pitch), then Ry(yaw), then Rz(roll).
        const double x1 = x0, y1 = cp * y0 - sp * z0, z1 = sp * y0 + cp * z0;
        const double x2 = cy * x1 + sy * z1, y2 = y1, z2 = -sy * x1 + cy * z1;
        const double x3 = cr * x2 - sr * y2 + x, y3 = sr * x2 + cr * y2 + y, z3 = z2 + 1000;
        points[size_t(FacePose::kPointIndices[i])] = QPointF(kPicture.width() * x3 / z3 + kPicture.width() / 2,
            kPicture.width() * y3 / z3 + kPicture.height() / 2);
    }
    return points;
}

// The same head as a mirror shows it: flipped sideways, so the detector's left and right swap.
std::vector<QPointF> mirrored(std::vector<QPointF> points)
{
    for (QPointF &p : points)
        p.setX(kPicture.width() - p.x());
    std::swap(points[36], points[45]);
    std::swap(points[48], points[54]);
    return points;
}

QPointF at(const std::vector<QPointF> &points, int index)
{
    return points[size_t(index)];
}

} // namespace

TEST(FacePose, AHeadTurnedToTheUsersLeftHasNegativeYaw)
{
    const std::vector<QPointF> points = headPoints(-0.35, 0, 0);
    // The user's left is the right of the unmirrored picture: the nose tip moved there.
    ASSERT_GT(at(points, 30).x(), (at(points, 36).x() + at(points, 45).x()) / 2);
    const std::optional<FacePose::Pose> pose = FacePose::estimate(points, kPicture);
    ASSERT_TRUE(pose.has_value());
    EXPECT_NEAR(pose->yaw, -0.35, 0.02);
    EXPECT_NEAR(pose->roll, 0, 0.02);
    EXPECT_NEAR(pose->pitch, 0, 0.02);
}

TEST(FacePose, AHeadTiltedClockwiseInThePictureHasPositiveRoll)
{
    const std::vector<QPointF> points = headPoints(0, 0, 0.3);
    // Clockwise in the picture: the eye on the picture's right is now the lower one.
    ASSERT_GT(at(points, 45).y(), at(points, 36).y());
    const std::optional<FacePose::Pose> pose = FacePose::estimate(points, kPicture);
    ASSERT_TRUE(pose.has_value());
    EXPECT_NEAR(pose->roll, 0.3, 0.02);
    EXPECT_NEAR(pose->yaw, 0, 0.02);
}

TEST(FacePose, AMirroredHeadNegatesYawAndRoll)
{
    const struct
    {
        double yaw, pitch, roll;
    } cases[] = {{-0.3, 0, 0}, {0, 0, 0.25}, {0.2, 0.1, -0.15}, {0.4, -0.2, 0.3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.yaw << " " << c.pitch << " " << c.roll);
        const std::optional<FacePose::Pose> seen = FacePose::estimate(headPoints(c.yaw, c.pitch, c.roll), kPicture);
        const std::optional<FacePose::Pose> flipped =
            FacePose::estimate(mirrored(headPoints(c.yaw, c.pitch, c.roll)), kPicture);
        ASSERT_TRUE(seen && flipped);
        EXPECT_NEAR(seen->yaw, c.yaw, 0.03);
        EXPECT_NEAR(seen->roll, c.roll, 0.03);
        EXPECT_NEAR(flipped->yaw, -seen->yaw, 0.03);
        EXPECT_NEAR(flipped->roll, -seen->roll, 0.03);
        EXPECT_NEAR(flipped->pitch, seen->pitch, 0.03);
    }
}

TEST(FacePose, YawAndPitchAreReadAgainstTheLineToTheCameraWhereverTheFaceIs)
{
    // The generic head a metre away, moved about the picture (x, y in its units), turned by
    // (yaw, pitch) away from looking straight at the camera. Read against the camera's axis, a
    // face looking at the camera from the side read a turn of about the angle it is off the
    // middle, of one sign on one side: 0.1 a tenth of the picture's width away.
    const struct
    {
        double x, y, yaw, pitch;
    } cases[] = {
        {0, 0, 0, 0}, {100, 0, 0, 0}, {-100, 0, 0, 0}, {-200, 50, 0, 0}, {0, 150, 0, 0}, {150, -100, 0.1, 0.1},
        {250, 0, -0.2, 0}, {-180, -90, 0.25, -0.15},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.x << ", " << c.y << " turned " << c.yaw << ", " << c.pitch);
        const double sideways = std::atan2(c.x, 1000.0), upwards = std::atan2(c.y, std::hypot(c.x, 1000.0));
        std::vector<QPointF> points = headPoints(c.yaw + sideways, c.pitch - upwards, 0, 1, c.x, c.y);
        const std::optional<FacePose::Pose> pose = FacePose::estimate(points, kPicture);
        ASSERT_TRUE(pose.has_value());
        EXPECT_NEAR(pose->yaw, c.yaw, 0.005);
        EXPECT_NEAR(pose->pitch, c.pitch, 0.005);
        EXPECT_NEAR(pose->roll, 0, 0.005);
    }
}

TEST(FacePose, AMirrorSymmetricPictureOfAFaceReadsNearlyStraightAheadWhereverItIs)
{
    // The head facing the camera at the middle, its picture moved sideways (a photo of a face
    // shown straight on, not a head): its middle line stays upright. Against the camera's axis
    // it read 0.05 at 40 pixels from the middle and 0.19 at 150.
    for (const double dx : {-40.0, -12.0, 0.0, 25.0, 40.0}) {
        SCOPED_TRACE(dx);
        std::vector<QPointF> points = headPoints(0, 0, 0);
        for (QPointF &p : points)
            p.rx() += dx;
        const std::optional<FacePose::Pose> pose = FacePose::estimate(points, kPicture);
        ASSERT_TRUE(pose.has_value());
        EXPECT_NEAR(pose->yaw, 0, 0.015);
    }
}

TEST(FacePose, AFaceNarrowerOrWiderThanTheGenericHeadReadsItsOwnTurn)
{
    // A rigid fit read a frontal face 15 % narrower than its head as turned about ±0.35.
    const struct
    {
        double width, yaw, pitch, roll;
    } cases[] = {
        {0.85, 0, 0, 0},
        {1.2, 0, 0, 0},
        {0.75, 0, 0.15, 0},
        {0.85, 0.05, 0, 0},
        {0.85, -0.05, 0, 0},
        {0.85, 0.3, 0, 0},
        {1.15, -0.3, 0.1, 0.25},
        {0.9, 0.15, -0.1, -0.3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << ": " << c.yaw << " " << c.pitch << " " << c.roll);
        const std::optional<FacePose::Pose> pose = FacePose::estimate(headPoints(c.yaw, c.pitch, c.roll, c.width), kPicture);
        ASSERT_TRUE(pose.has_value());
        EXPECT_NEAR(pose->yaw, c.yaw, 0.01);
        EXPECT_NEAR(pose->pitch, c.pitch, 0.01);
        EXPECT_NEAR(pose->roll, c.roll, 0.01);
    }
}

TEST(FacePose, TooFewPointsOrNoPictureGiveNoPose)
{
    EXPECT_FALSE(FacePose::estimate(std::vector<QPointF>(67), kPicture));
    EXPECT_FALSE(FacePose::estimate(headPoints(0, 0, 0), QSizeF()));
}

TEST(FaceAnalysisRegions, EachRegionTakesItsPointsAsBoxFractionsWithYUp)
{
    std::vector<QPointF> points(68);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = QPointF(10 + double(i), 70 - double(i) / 2);
    const QRectF box(10, 20, 100, 50);
    const FaceSignature::Landmarks landmarks = FaceAnalysis::regions(points, box);

    // Region, first point, count.
    const struct
    {
        const std::optional<FaceSignature::Points> *region;
        int first;
        size_t count;
    } cases[] = {
        {&landmarks.leftEye, 36, 6},
        {&landmarks.rightEye, 42, 6},
        {&landmarks.leftEyebrow, 17, 5},
        {&landmarks.rightEyebrow, 22, 5},
        {&landmarks.nose, 31, 5},
        {&landmarks.noseCrest, 27, 4},
        {&landmarks.outerLips, 48, 12},
        {&landmarks.faceContour, 0, 17},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        ASSERT_TRUE(c.region->has_value());
        ASSERT_EQ((*c.region)->size(), c.count);
        const FacePoint first = (*c.region)->front();
        EXPECT_DOUBLE_EQ(first.x, double(c.first) / 100);
        EXPECT_DOUBLE_EQ(first.y, (double(c.first) / 2) / 50);
    }
    EXPECT_FALSE(FaceAnalysis::regions(std::vector<QPointF>(40), box).leftEye.has_value());
}

TEST(FaceAnalysisAppearance, EyesTwelvePixelsApartOrCloserGiveNone)
{
    QImage picture(200, 200, QImage::Format_RGB888);
    picture.fill(QColor(128, 110, 90));
    FaceAnalysis analysis;
    std::vector<QPointF> points(68, QPointF(100, 120));
    for (int i = 36; i <= 41; ++i)
        points[size_t(i)] = QPointF(94, 90);
    for (int i = 42; i <= 47; ++i)
        points[size_t(i)] = QPointF(106, 90);
    EXPECT_FALSE(analysis.appearance(picture, points).has_value());

    for (int i = 42; i <= 47; ++i)
        points[size_t(i)] = QPointF(107, 90);
    const std::optional<FaceEmbedding> embedding = analysis.appearance(picture, points);
    ASSERT_TRUE(embedding.has_value());
    EXPECT_EQ(embedding->values.size(), size_t(FaceDescriber::kValues));
}
