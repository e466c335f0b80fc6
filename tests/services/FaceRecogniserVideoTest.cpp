// The face recogniser on a real video (opencv-doc's Megamind.avi) played as the camera on
// virtual time: the embedding rhythm, a timed sequence, and appearance telling two people apart.
#include "core/Log.h"
#include "platform/FaceLandmarker.h"
#include "platform/FrameSourceFile.h"
#include "platform/Platform.h"
#include "services/FaceAnalysis.h"
#include "services/FacePose.h"
#include "services/FaceRecogniser.h"
#include "support/FakeWallClock.h"
#include "support/VirtualScheduler.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <iostream>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

namespace {

const QString kVideo = QStringLiteral("/usr/share/doc/opencv-doc/examples/data/Megamind.avi");
// Reading the point model and the first frames can take long on a loaded machine.
constexpr int kAnalysisTimeoutMs = 180000;

class FaceRecogniserVideoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo::exists(kVideo)) << "opencv-doc is not installed";
        ASSERT_TRUE(QFileInfo::exists(QString::fromLatin1(FaceLandmarker::kModelPath))) << "libdlib-data";
    }

    void TearDown() override
    {
        FaceRecogniser::resetSharedForTesting();
        Platform::shared().clear();
    }

    void useVideoFrom(qint64 startMs)
    {
        Platform::shared().install<FrameSource>(
            std::make_unique<FrameSourceFile>(FrameSourceFile::Options {kVideo, false, 10, startMs}));
    }

    // Virtual time in 10 ms steps; every frame handed over is analysed before time moves on.
    void play(qint64 ms)
    {
        for (qint64 step = 0; step < ms; step += 10) {
            scheduler->advance(10);
            ASSERT_TRUE(FaceRecogniser::shared().waitForAnalysisForTesting(kAnalysisTimeoutMs));
        }
    }

    ScopedVirtualScheduler scheduler;
    ScopedWallClock clock {QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC), &*scheduler};
};

QImage frameAt(cv::VideoCapture &video, int index)
{
    cv::Mat bgr;
    video.set(cv::CAP_PROP_POS_FRAMES, index);
    if (!video.read(bgr))
        return {};
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return QImage(rgb.data, rgb.cols, rgb.rows, int(rgb.step), QImage::Format_RGB888).copy();
}

} // namespace

TEST_F(FaceRecogniserVideoTest, OnlyTheThirdAnalysedFrameCarriesAnEmbedding)
{
    useVideoFrom(8600);
    FaceRecogniser &face = FaceRecogniser::shared();
    QList<FaceRecogniser::Reading> readings;
    QObject::connect(&face, &FaceRecogniser::liveChanged, [&] {
        if (face.live())
            readings << *face.live();
    });
    face.retain();
    while (readings.size() < 4 && scheduler->nowMs() < 2000)
        play(10);
    ASSERT_GE(readings.size(), 4);
    for (qsizetype i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(readings[i].faceCount, 1);
        EXPECT_TRUE(readings[i].signature.has_value());
        EXPECT_TRUE(readings[i].landmarks.has_value());
        EXPECT_TRUE(readings[i].yaw && readings[i].pitch && readings[i].roll);
        EXPECT_EQ(readings[i].quality, -1) << "the detector gives no quality";
    }
    EXPECT_FALSE(readings[0].embedding.has_value());
    EXPECT_FALSE(readings[1].embedding.has_value());
    EXPECT_TRUE(readings[2].embedding.has_value());
    EXPECT_FALSE(readings[3].embedding.has_value());
    face.release();
}

TEST_F(FaceRecogniserVideoTest, ATimedSequenceHoldsEveryFrameInOrderAtItsTimeInTheVideo)
{
    useVideoFrom(8600);
    FaceRecogniser &face = FaceRecogniser::shared();
    std::optional<QList<FaceRecogniser::Reading>> result;
    face.readSequence(2.5, false, [&](const QList<FaceRecogniser::Reading> &readings) { result = readings; });
    while (!result && scheduler->nowMs() < 4000)
        play(10);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(face.clients(), 0);
    // The video gives a frame every 42 ms: each one read, its time the frame's in the video.
    EXPECT_GE(result->size(), 2500 / 42);
    EXPECT_LE(result->size(), 2600 / 41 + 1);
    int withFaces = 0;
    for (qsizetype i = 0; i < result->size(); ++i) {
        if (i > 0) {
            const qint64 step = (*result)[i - 1].timestamp.msecsTo((*result)[i].timestamp);
            EXPECT_GE(step, 41) << i;
            EXPECT_LE(step, 42) << i;
        }
        withFaces += (*result)[i].signature.has_value();
    }
    EXPECT_GT(withFaces, result->size() / 2);
    play(FaceRecogniser::kStopDelayMs);
    EXPECT_FALSE(face.isRunning());
}

TEST(FaceAppearance, FramesOfOnePersonAreCloserToEachOtherThanToAnother)
{
    cv::VideoCapture video(kVideo.toStdString());
    ASSERT_TRUE(video.isOpened());
    const double rate = video.get(cv::CAP_PROP_FPS);
    FaceLandmarker landmarker;
    FaceAnalysis analysis;
    // Every third frame of each stretch; the largest face of each.
    const auto embeddings = [&](double fromS, double toS) {
        std::vector<FaceEmbedding> found;
        for (int index = int(std::ceil(fromS * rate)); index <= int(toS * rate); index += 3) {
            const QImage picture
                = frameAt(video, index).scaledToWidth(FaceAnalysis::kAnalysisMaxWidth, Qt::SmoothTransformation);
            std::vector<FaceLandmarker::Face> faces = landmarker.detect(picture);
            if (faces.empty())
                continue;
            const auto largest = std::max_element(faces.begin(), faces.end(), [](const auto &a, const auto &b) {
                return a.box.width() * a.box.height() < b.box.width() * b.box.height();
            });
            if (std::optional<FaceEmbedding> embedding = analysis.appearance(picture, largest->points))
                found.push_back(*embedding);
        }
        return found;
    };
    const std::vector<FaceEmbedding> one = embeddings(8.6, 11.3);
    const std::vector<FaceEmbedding> other = embeddings(6.5, 8.3);
    ASSERT_GE(one.size(), 10u);
    ASSERT_GE(other.size(), 5u);

    double within = 0;
    for (size_t i = 0; i < one.size(); ++i) {
        for (size_t j = i + 1; j < one.size(); ++j)
            within = std::max(within, FaceEmbedding::bestDistance(one[i], {one[j]}));
    }
    double across = std::numeric_limits<double>::infinity();
    for (const FaceEmbedding &a : one)
        across = std::min(across, FaceEmbedding::bestDistance(a, other));
    std::cout << "largest distance within: " << within << ", smallest across: " << across << "\n";
    EXPECT_LT(within, across);
}

TEST(FaceHeadPose, EveryUprightFaceOfTheVideoReadsARollNearZero)
{
    // The fit once settled, about one frame in nine, on its solution turned half round: a roll
    // of ±3 rad for an upright head, so enrolment refused "center" and took "tilt".
    cv::VideoCapture video(kVideo.toStdString());
    ASSERT_TRUE(video.isOpened());
    const double rate = video.get(cv::CAP_PROP_FPS);
    FaceAnalysis analysis;
    int faces = 0, posed = 0;
    for (int index = int(std::ceil(8.6 * rate)); index <= int(11.3 * rate); index += 2) {
        const FaceRecogniser::Reading reading = analysis.analyse(frameAt(video, index));
        if (!reading.signature)
            continue;
        ++faces;
        if (!reading.roll)
            continue;
        ++posed;
        EXPECT_LT(std::abs(*reading.roll), 0.5) << "frame " << index;
        EXPECT_LT(std::abs(*reading.pitch), 0.8) << "frame " << index;
    }
    ASSERT_GE(faces, 20);
    EXPECT_GE(posed, faces * 9 / 10) << "a pose for nearly every face";
}

namespace {

// The frame as a photo of it turned a little about its upright axis (`amount` of about ±0.06
// makes the near edge 12 % taller than the far one).
QImage turnedFrame(const QImage &frame, double amount)
{
    const QImage rgb = frame.convertToFormat(QImage::Format_RGB888);
    const cv::Mat base(
        rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar *>(rgb.constBits()), size_t(rgb.bytesPerLine()));
    const float s = float(amount), w = float(base.cols), h = float(base.rows);
    const cv::Point2f from[] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    const cv::Point2f to[] = {{w * std::abs(s), -h * s}, {w * (1 - std::abs(s)), h * s},
        {w * (1 - std::abs(s)), h * (1 - s)}, {w * std::abs(s), h * (1 + s)}};
    cv::Mat turned;
    cv::warpPerspective(
        base, turned, cv::getPerspectiveTransform(from, to), base.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return QImage(turned.data, turned.cols, turned.rows, int(turned.step), QImage::Format_RGB888).copy();
}

} // namespace

TEST(FaceHeadPose, AFrameAndItsMirrorReadOppositeYawsOfOneSize)
{
    // Frames of both people: turned well to either side, nearly frontal, and the owner's most
    // frontal stretch (about 0.2, his nose 8 px left of his eyes' middle at frame 206).
    const struct
    {
        int frame;
        double yawAbove, yawBelow;
    } cases[] = {
        {40, -0.9, -0.45},
        {120, 0.4, 0.8},
        {168, -0.12, 0.12},
        {180, -0.5, -0.2},
        {206, 0.1, 0.3},
        {215, 0.1, 0.3},
        {250, 0.25, 0.55},
    };
    cv::VideoCapture video(kVideo.toStdString());
    ASSERT_TRUE(video.isOpened());
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "frame " << c.frame);
        const QImage frame = frameAt(video, c.frame);
        // Each a picture of its own: nothing is followed from one to the other.
        const FaceRecogniser::Reading seen = FaceAnalysis().analyse(frame);
        const FaceRecogniser::Reading mirrored = FaceAnalysis().analyse(frame.mirrored(true, false));
        ASSERT_TRUE(seen.yaw && mirrored.yaw && seen.roll && mirrored.roll);
        EXPECT_GT(*seen.yaw, c.yawAbove);
        EXPECT_LT(*seen.yaw, c.yawBelow);
        EXPECT_NEAR(*mirrored.yaw, -*seen.yaw, 0.08);
        EXPECT_NEAR(*mirrored.roll, -*seen.roll, 0.05);
    }
}

TEST(FaceHeadPose, APhotoTurnedALittleReadsAboutTheSameYaw)
{
    // The rigid fit read the owner's frames at about ±0.35, and small turns of a photo of them
    // swapped the sign back and forth.
    cv::VideoCapture video(kVideo.toStdString());
    ASSERT_TRUE(video.isOpened());
    for (const int index : {168, 206, 250}) {
        SCOPED_TRACE(testing::Message() << "frame " << index);
        const QImage frame = frameAt(video, index);
        // Each a picture of its own: nothing is followed from one to the next.
        const std::optional<double> straight = FaceAnalysis().analyse(frame).yaw;
        ASSERT_TRUE(straight);
        for (const double amount : {-0.06, -0.03, 0.03, 0.06}) {
            SCOPED_TRACE(testing::Message() << "turned " << amount);
            const std::optional<double> turned = FaceAnalysis().analyse(turnedFrame(frame, amount)).yaw;
            ASSERT_TRUE(turned);
            EXPECT_NEAR(*turned, *straight, 0.12);
        }
    }
}



TEST(FaceAnalysisFollowing, AFaceFollowedBetweenSearchesReadsNoFurtherFromAWholeSearchThanOneFrameFromTheNext)
{
    // The owner's stretch frame by frame, then a cut to the other man: each followed reading
    // against the same frame searched whole. The point model answers to its box, so another
    // box moves the points a little; no further than the face moves from one frame to the next.
    cv::VideoCapture video(kVideo.toStdString());
    ASSERT_TRUE(video.isOpened());
    const double rate = video.get(cv::CAP_PROP_FPS);
    FaceAnalysis followed, whole;
    whole.follow = false;
    std::vector<double> apart, steps;
    std::optional<FaceSignature> before;
    int disagreements = 0;
    for (const auto &[fromS, toS] : {std::pair {8.6, 9.6}, std::pair {6.5, 7.0}}) {
        for (int index = int(std::ceil(fromS * rate)); index <= int(toS * rate); ++index) {
            SCOPED_TRACE(testing::Message() << "frame " << index);
            const QImage frame = frameAt(video, index);
            const FaceRecogniser::Reading a = followed.analyse(frame), b = whole.analyse(frame);
            // A face at the edge of what the detector finds may be found around its last box
            // and not in the whole frame.
            disagreements += a.signature.has_value() != b.signature.has_value();
            if (!a.signature || !b.signature)
                continue;
            EXPECT_EQ(a.faceCount, b.faceCount);
            apart.push_back(FaceSignature::distance(*a.signature, *b.signature));
            if (before && index != int(std::ceil(6.5 * rate)))
                steps.push_back(FaceSignature::distance(*before, *b.signature));
            before = b.signature;
        }
    }
    ASSERT_GE(apart.size(), 30u);
    EXPECT_LE(disagreements, 2);
    std::sort(apart.begin(), apart.end());
    std::sort(steps.begin(), steps.end());
    std::cout << "followed from whole: median " << apart[apart.size() / 2] << ", largest " << apart.back()
              << "; a frame's step: median " << steps[steps.size() / 2] << ", largest " << steps.back() << "\n";
    EXPECT_LE(apart[apart.size() / 2], steps[steps.size() / 2]);
    EXPECT_LE(apart.back(), steps.back());
}

TEST(FaceLandmarkerModel, WithoutThePointModelFacesComeWithoutPointsAndThatIsLoggedOnce)
{
    cv::VideoCapture video(kVideo.toStdString());
    ASSERT_TRUE(video.isOpened());
    QStringList lines;
    Log::setSink([&](Log::Level, const QString &line) { lines << line; });
    FaceLandmarker landmarker(QStringLiteral("/nonexistent/shape_predictor_68_face_landmarks.dat"));
    const QImage frame = frameAt(video, int(9.0 * video.get(cv::CAP_PROP_FPS)));
    for (int i = 0; i < 2; ++i) {
        const std::vector<FaceLandmarker::Face> faces = landmarker.detect(frame);
        ASSERT_EQ(faces.size(), 1u);
        EXPECT_TRUE(faces.front().points.empty());
    }
    Log::setSink({});
    EXPECT_FALSE(landmarker.hasModel());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains(QLatin1String("no point model at /nonexistent/"))) << lines.first().toStdString();
}
