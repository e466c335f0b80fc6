// One camera frame into a face reading: the largest face's landmark regions, signature,
// landmark frame and pose, and on every third analysed frame its appearance embedding (the
// learned descriptor of its aligned chip). Not thread-safe: the face recogniser's worker
// thread owns the one instance. Frames and chips stay in memory.
#pragma once

#include "platform/FaceLandmarker.h"
#include "services/FaceRecogniser.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <memory>
#include <optional>
#include <vector>

class FaceDescriber;

class FaceAnalysis
{
    Q_DISABLE_COPY_MOVE(FaceAnalysis)

public:
    // Frames are analysed at most this wide; wider ones are scaled down first.
    static constexpr int kAnalysisMaxWidth = 640;
    // Eye centres this close or closer (in analysed pixels) give no appearance.
    static constexpr double kMinEyeDistancePx = 12;
    // Searching the whole frame costs most of a reading, so a face found is followed: the next
    // frame is searched only around its box, grown by kFollowMargin of its size on each side
    // and set on the detector's 8-pixel cells as the whole frame's are. The point model answers
    // to its box, so the search stays at full size: a box found on a smaller copy is coarser and
    // moved the points by up to a frame's step. The whole frame is searched again after
    // kSearchEvery followed frames, or when the face is lost.
    static constexpr double kFollowMargin = 0.6;
    static constexpr int kSearchEvery = 10;

    // The landmark model's path and the folder holding the descriptor's weights (share/quillbeam-resources
    // by default); tests point them elsewhere to see their absence.
    explicit FaceAnalysis(const QString &modelPath = {}, const QString &weightsFolder = {});
    ~FaceAnalysis();

    // The reading without its timestamp. Every call counts as one analysed frame; `everyFrame`
    // gives the embedding whatever the count (measurements).
    FaceRecogniser::Reading analyse(const QImage &frame, bool everyFrame = false);

    int analysedFrames() const { return m_frameCounter; }
    // Off, every frame is searched whole (the bench measures what following saves).
    bool follow = true;

    // The eight regions of the 68 points as fractions of the face box with y upwards.
    static FaceSignature::Landmarks regions(const std::vector<QPointF> &points, const QRectF &box);
    // The appearance of the face whose 68 points (pixels, y down) are given in a colour
    // picture: points 17–67 brought onto the average face of the descriptor's chip, then the
    // descriptor of that chip. Nothing when the face is too small to align or the descriptor's
    // weights are missing (logged once).
    std::optional<FaceEmbedding> appearance(const QImage &picture, const std::vector<QPointF> &points);

private:
    bool loadDescriber();
    std::vector<FaceLandmarker::Face> findFaces(const QImage &grey, int *faceCount);

    int m_frameCounter = 0;
    // The box of the face followed, in analysed pixels; none when there is none to follow.
    std::optional<QRectF> m_followed;
    int m_sinceSearch = 0;
    int m_searchedFaces = 0;
    std::unique_ptr<FaceLandmarker> m_landmarker;
    QString m_weightsFolder;
    bool m_triedDescriber = false;
    std::unique_ptr<FaceDescriber> m_describer;
};
