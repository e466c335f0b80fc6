/*
 * Turns one frame into a reading: analyse() shrinks it if wide, finds faces in a grey copy, picks
 * the largest and derives signature, landmarks, pose and, on some calls, an embedding from its
 * points. The box it picks is kept, and findFaces() may search only around it next time, so a
 * result can depend on the frames before. regions() restates points relative to the box, while
 * appearance() warps the colour picture into a chip for the describer that loadDescriber() gets on
 * first need. A part that cannot be made leaves the others standing.
 */
#include "services/FaceAnalysis.h"

#include "core/Log.h"
#include "core/Paths.h"
#include "platform/FaceBackend.h"
#include "platform/FaceLandmarker.h"
#include "services/FaceAligner.h"
#include "services/FacePose.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

// Both ends are included: {36, 41} is six points, hence the + 1 in centre().
struct Range
{
    int first;
    int last;
};

// The 68-point scheme's regions, in the signature's order. "Left" is the left of the
// unmirrored picture.
constexpr std::array<Range, 8> kRegions = {{
    {36, 41}, // leftEye
    {42, 47}, // rightEye
    {17, 21}, // leftEyebrow
    {22, 26}, // rightEyebrow
    {31, 35}, // nose
    {27, 30}, // noseCrest
    {48, 59}, // outerLips
    {0, 16}, // faceContour
}};

QPointF centre(const std::vector<QPointF> &points, Range range)
{
    QPointF sum;
    for (int i = range.first; i <= range.last; ++i)
        sum += points[size_t(i)];
    return sum / double(range.last - range.first + 1);
}

} // namespace

FaceAnalysis::FaceAnalysis(const QString &modelPath, const QString &weightsFolder)
    : m_landmarker(
        modelPath.isEmpty() ? std::make_unique<FaceLandmarker>() : std::make_unique<FaceLandmarker>(modelPath))
    , m_weightsFolder(weightsFolder.isEmpty() ? Paths::resourcesDir() : weightsFolder)
{
}

FaceAnalysis::~FaceAnalysis() = default;

// Landmarks stay empty when points are too few or the box has no area, which also keeps the
// divisions below defined.
FaceSignature::Landmarks FaceAnalysis::regions(const std::vector<QPointF> &points, const QRectF &box)
{
    FaceSignature::Landmarks landmarks;
    if (points.size() < size_t(FaceLandmarker::kPointCount) || box.width() <= 0 || box.height() <= 0)
        return landmarks;
    // Paired with kRegions by index, so the two orders must change together.
    const std::array<std::optional<FaceSignature::Points> *, 8> targets
        = {&landmarks.leftEye, &landmarks.rightEye, &landmarks.leftEyebrow, &landmarks.rightEyebrow, &landmarks.nose,
            &landmarks.noseCrest, &landmarks.outerLips, &landmarks.faceContour};
    for (size_t r = 0; r < kRegions.size(); ++r) {
        FaceSignature::Points region;
        for (int i = kRegions[r].first; i <= kRegions[r].last; ++i) {
            const QPointF p = points[size_t(i)];
            // Relative to the box, with y turned to point upwards: in a box at (100, 50) of 200 by
            // 100, the point (150, 75) becomes (0.25, 0.75). Points outside the box give values
            // below 0 or above 1.
            region.push_back({(p.x() - box.left()) / box.width(), (box.bottom() - p.y()) / box.height()});
        }
        *targets[r] = std::move(region);
    }
    return landmarks;
}

bool FaceAnalysis::loadDescriber()
{
    if (m_triedDescriber)
        return m_describer != nullptr;
    // Set before the attempt, so a failure is remembered as well: the weights are not read again
    // for each frame.
    m_triedDescriber = true;
    FaceBackend *backend = FaceBackend::shared();
    if (!backend)
        return false;
    QString error;
    if (const std::optional<FaceWeights> weights = FaceWeightsFile::load(m_weightsFolder, &error))
        m_describer = backend->describer(*weights, &error);
    if (!m_describer)
        Log::failure(QStringLiteral("face appearance: %1; faces are compared by shape only").arg(error));
    return m_describer != nullptr;
}

std::optional<FaceEmbedding> FaceAnalysis::appearance(const QImage &picture, const std::vector<QPointF> &points)
{
    if (points.size() < size_t(FaceLandmarker::kPointCount) || picture.isNull())
        return std::nullopt;
    const QPointF leftEye = centre(points, kRegions[0]);
    const QPointF rightEye = centre(points, kRegions[1]);
    if (std::hypot(rightEye.x() - leftEye.x(), rightEye.y() - leftEye.y()) <= kMinEyeDistancePx)
        return std::nullopt;
    // Entry i of the chip points belongs to point 17 + i, so the 51 entries use points 17 to 67
    // and the jaw contour has no part in the fit.
    const std::vector<FacePoint> chipPoints = FaceAligner::chipPoints(FaceDescriber::kChipSide);
    std::vector<FacePoint> seen;
    for (size_t i = 0; i < chipPoints.size(); ++i) {
        const QPointF p = points[size_t(FaceAligner::kChipFirstPoint) + i];
        seen.push_back({p.x(), p.y()});
    }
    const std::optional<FaceAligner::Transform> transform = FaceAligner::similarityTransform(seen, chipPoints);
    // The describer is asked for last, so its weights are loaded only once a face with usable
    // points has been seen.
    if (!transform || !loadDescriber())
        return std::nullopt;
    // The chip never leaves this function.
    const QImage rgb = picture.format() == QImage::Format_RGB888 ? picture
                                                                 : picture.convertToFormat(QImage::Format_RGB888);
    // The matrix goes row by row, x' = a·x + c·y + tx and then y', so c comes before b.
    const QImage chip = FaceBackend::shared()->chip(rgb,
        {transform->a, transform->c, transform->tx, transform->b, transform->d, transform->ty},
        FaceDescriber::kChipSide);
    if (chip.isNull())
        return std::nullopt;
    return FaceEmbedding::make(m_describer->describe(chip));
}

// Searches near the followed box when it can, and over the whole picture when following is off, no
// box is known, kSearchEvery narrow searches have been made, or the narrow one found nothing. That
// last fallback happens within the same call, so a face that moved away is not lost for a frame.
std::vector<FaceLandmarker::Face> FaceAnalysis::findFaces(const QImage &grey, int *faceCount)
{
    std::vector<FaceLandmarker::Face> faces;
    if (follow && m_followed && m_sinceSearch < kSearchEvery) {
        const QRectF box = *m_followed;
        QRect around = box.adjusted(-kFollowMargin * box.width(), -kFollowMargin * box.height(),
                              kFollowMargin * box.width(), kFollowMargin * box.height())
                           .toAlignedRect()
            & grey.rect();
        // Only the top left corner moves, down to a multiple of 8 (37 becomes 32); the opposite
        // corner stays, so the area grows by at most 7 pixels each way and still covers the
        // margin.
        around.setTopLeft(QPoint(around.left() / 8 * 8, around.top() / 8 * 8));
        faces = m_landmarker->detect(grey, around, 1);
        ++m_sinceSearch;
        // Faces away from the followed one count as the last search saw them.
        *faceCount = std::max(int(faces.size()), m_searchedFaces);
    }
    if (faces.empty()) {
        faces = m_landmarker->detect(grey);
        m_sinceSearch = 0;
        m_searchedFaces = *faceCount = int(faces.size());
    }
    if (faces.empty())
        m_followed.reset();
    return faces;
}

FaceRecogniser::Reading FaceAnalysis::analyse(const QImage &frame, bool everyFrame)
{
    ++m_frameCounter;
    // Null frames advance the counter too, as it is raised before they are turned away.
    const bool wantEmbedding = everyFrame || m_frameCounter % FaceRecogniser::kEmbeddingEvery == 0;
    FaceRecogniser::Reading reading;
    if (frame.isNull())
        return reading;
    // From here on points, boxes and the minimum eye distance are in pixels of this reduced
    // picture, not of the frame. The grey copy has the same size, so points found in it also fit
    // the colour picture given to appearance().
    const QImage picture
        = frame.width() > kAnalysisMaxWidth ? frame.scaledToWidth(kAnalysisMaxWidth, Qt::SmoothTransformation) : frame;
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);

    const std::vector<FaceLandmarker::Face> faces = findFaces(grey, &reading.faceCount);
    if (faces.empty())
        return reading;
    // The largest box; of equal ones the first.
    const FaceLandmarker::Face *chosen = &faces.front();
    for (const FaceLandmarker::Face &face : faces) {
        if (face.box.width() * face.box.height() > chosen->box.width() * chosen->box.height())
            chosen = &face;
    }
    // Kept even when the face has no points, so the next call can still search around it.
    m_followed = chosen->box;
    if (chosen->points.empty())
        return reading;

    const FaceSignature::Landmarks landmarks = regions(chosen->points, chosen->box);
    reading.signature = FaceSignature::make(landmarks);
    reading.landmarks = FaceLandmarkFrame::make(landmarks);
    if (wantEmbedding)
        reading.embedding = appearance(picture, chosen->points);
    if (const std::optional<FacePose::Pose> pose = FacePose::estimate(chosen->points, grey.size())) {
        reading.yaw = pose->yaw;
        reading.pitch = pose->pitch;
        reading.roll = pose->roll;
    }
    return reading;
}
