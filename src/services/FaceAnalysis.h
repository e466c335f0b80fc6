// One camera frame into a face reading: the largest face's landmark regions, signature,
// landmark frame and pose, and on every third analysed frame its appearance embedding. Not
// thread-safe: the face recogniser's worker thread owns the one instance. Frames and crops
// stay in memory.
#pragma once

#include "services/FaceRecogniser.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <memory>
#include <vector>

class FaceLandmarker;

class FaceAnalysis
{
    Q_DISABLE_COPY_MOVE(FaceAnalysis)

public:
    // Frames are analysed at most this wide; wider ones are scaled down first.
    static constexpr int kAnalysisMaxWidth = 640;
    // The appearance crop's side, its grid of cells and the uniform-pattern bins of each cell.
    static constexpr int kCropSide = 160;
    static constexpr int kGridCells = 8;
    static constexpr int kPatternBins = 59;
    // Eye centres this close or closer (in analysed pixels) give no appearance.
    static constexpr double kMinEyeDistancePx = 12;

    // The landmark model's path; tests point it elsewhere to see its absence.
    explicit FaceAnalysis(const QString &modelPath = {});
    ~FaceAnalysis();

    // The reading without its timestamp. Every call counts as one analysed frame.
    FaceRecogniser::Reading analyse(const QImage &frame);

    int analysedFrames() const { return m_frameCounter; }

    // The eight regions of the 68 points as fractions of the face box with y upwards.
    static FaceSignature::Landmarks regions(const std::vector<QPointF> &points, const QRectF &box);
    // The appearance of the face whose 68 points (pixels, y down) are given in an 8-bit grey
    // picture: the eyes and mouth brought onto the crop's canonical points, then a uniform
    // local-binary-pattern histogram per cell. Nothing when the face is too small to align.
    static std::optional<FaceEmbedding> appearance(const QImage &grey, const std::vector<QPointF> &points);

private:
    int m_frameCounter = 0;
    std::unique_ptr<FaceLandmarker> m_landmarker;
};
