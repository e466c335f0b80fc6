#include "services/FaceAnalysis.h"

#include "platform/FaceBackend.h"
#include "platform/FaceLandmarker.h"
#include "services/FaceAligner.h"
#include "services/FacePose.h"

#include <array>
#include <cmath>
#include <utility>

namespace {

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

// Uniform patterns (at most two 0/1 changes around the circle) get bins 0–57; the rest share 58.
const std::array<quint8, 256> &uniformBins()
{
    static const std::array<quint8, 256> bins = [] {
        std::array<quint8, 256> table {};
        quint8 next = 0;
        for (int code = 0; code < 256; ++code) {
            int changes = 0;
            for (int bit = 0; bit < 8; ++bit)
                changes += ((code >> bit) & 1) != ((code >> ((bit + 1) % 8)) & 1);
            table[size_t(code)] = changes <= 2 ? next++ : quint8(FaceAnalysis::kPatternBins - 1);
        }
        return table;
    }();
    return bins;
}

std::vector<float> patternHistograms(const QImage &crop)
{
    constexpr int kCell = FaceAnalysis::kCropSide / FaceAnalysis::kGridCells;
    constexpr int kBins = FaceAnalysis::kPatternBins;
    // Neighbours clockwise from the top-left, radius 1.
    constexpr std::array<std::pair<int, int>, 8> kAround
        = {{{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}}};
    const std::array<quint8, 256> &bins = uniformBins();
    std::vector<float> histograms(size_t(FaceAnalysis::kGridCells * FaceAnalysis::kGridCells * kBins), 0.0f);
    const auto at = [&crop](int x, int y) { return crop.constScanLine(y)[x]; };
    for (int y = 1; y < crop.height() - 1; ++y) {
        for (int x = 1; x < crop.width() - 1; ++x) {
            const uchar middle = at(x, y);
            int code = 0;
            for (int n = 0; n < 8; ++n)
                code |= int(at(x + kAround[size_t(n)].first, y + kAround[size_t(n)].second) >= middle) << n;
            const int cell = (y / kCell) * FaceAnalysis::kGridCells + x / kCell;
            histograms[size_t(cell * kBins + bins[size_t(code)])] += 1.0f;
        }
    }
    // The square root evens out the few patterns that fill most of a cell.
    for (float &value : histograms)
        value = std::sqrt(value);
    return histograms;
}

} // namespace

FaceAnalysis::FaceAnalysis(const QString &modelPath)
    : m_landmarker(
        modelPath.isEmpty() ? std::make_unique<FaceLandmarker>() : std::make_unique<FaceLandmarker>(modelPath))
{
}

FaceAnalysis::~FaceAnalysis() = default;

FaceSignature::Landmarks FaceAnalysis::regions(const std::vector<QPointF> &points, const QRectF &box)
{
    FaceSignature::Landmarks landmarks;
    if (points.size() < size_t(FaceLandmarker::kPointCount) || box.width() <= 0 || box.height() <= 0)
        return landmarks;
    const std::array<std::optional<FaceSignature::Points> *, 8> targets
        = {&landmarks.leftEye, &landmarks.rightEye, &landmarks.leftEyebrow, &landmarks.rightEyebrow, &landmarks.nose,
            &landmarks.noseCrest, &landmarks.outerLips, &landmarks.faceContour};
    for (size_t r = 0; r < kRegions.size(); ++r) {
        FaceSignature::Points region;
        for (int i = kRegions[r].first; i <= kRegions[r].last; ++i) {
            const QPointF p = points[size_t(i)];
            region.push_back({(p.x() - box.left()) / box.width(), (box.bottom() - p.y()) / box.height()});
        }
        *targets[r] = std::move(region);
    }
    return landmarks;
}

std::optional<FaceEmbedding> FaceAnalysis::appearance(const QImage &grey, const std::vector<QPointF> &points)
{
    if (points.size() < size_t(FaceLandmarker::kPointCount) || grey.format() != QImage::Format_Grayscale8)
        return std::nullopt;
    const QPointF leftEye = centre(points, kRegions[0]);
    const QPointF rightEye = centre(points, kRegions[1]);
    const QPointF mouth = centre(points, kRegions[6]);
    if (std::hypot(rightEye.x() - leftEye.x(), rightEye.y() - leftEye.y()) <= kMinEyeDistancePx)
        return std::nullopt;
    const std::array<FacePoint, 3> canonical = FaceAligner::canonicalPoints(false);
    const std::optional<FaceAligner::Transform> transform = FaceAligner::similarityTransform(
        {{leftEye.x(), leftEye.y()}, {rightEye.x(), rightEye.y()}, {mouth.x(), mouth.y()}},
        {canonical.begin(), canonical.end()});
    if (!transform)
        return std::nullopt;
    FaceBackend *backend = FaceBackend::shared();
    if (!backend)
        return std::nullopt;
    // The crop never leaves this function.
    const QImage crop = backend->alignedCrop(
        grey, {transform->a, transform->c, transform->tx, transform->b, transform->d, transform->ty}, kCropSide);
    if (crop.isNull())
        return std::nullopt;
    return FaceEmbedding::make(patternHistograms(crop));
}

FaceRecogniser::Reading FaceAnalysis::analyse(const QImage &frame)
{
    ++m_frameCounter;
    const bool wantEmbedding = m_frameCounter % FaceRecogniser::kEmbeddingEvery == 0;
    FaceRecogniser::Reading reading;
    if (frame.isNull())
        return reading;
    QImage grey
        = frame.width() > kAnalysisMaxWidth ? frame.scaledToWidth(kAnalysisMaxWidth, Qt::SmoothTransformation) : frame;
    grey.convertTo(QImage::Format_Grayscale8);

    const std::vector<FaceLandmarker::Face> faces = m_landmarker->detect(grey);
    reading.faceCount = int(faces.size());
    if (faces.empty())
        return reading;
    // The largest box; of equal ones the first.
    const FaceLandmarker::Face *chosen = &faces.front();
    for (const FaceLandmarker::Face &face : faces) {
        if (face.box.width() * face.box.height() > chosen->box.width() * chosen->box.height())
            chosen = &face;
    }
    if (chosen->points.empty())
        return reading;

    const FaceSignature::Landmarks landmarks = regions(chosen->points, chosen->box);
    reading.signature = FaceSignature::make(landmarks);
    reading.landmarks = FaceLandmarkFrame::make(landmarks);
    if (wantEmbedding)
        reading.embedding = appearance(grey, chosen->points);
    if (const std::optional<FacePose::Pose> pose = FacePose::estimate(chosen->points, grey.size())) {
        reading.yaw = pose->yaw;
        reading.pitch = pose->pitch;
        reading.roll = pose->roll;
    }
    return reading;
}
