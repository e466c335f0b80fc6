/*
 * Finds faces in a picture and, when a point model can be read, the points of each face. Both
 * detect overloads obtain the detector, turn the picture grey and pass the boxes to withPoints,
 * which adds the points. The detector is created at the first detect that can load the backend,
 * the model read only once a face turns up.
 */
#include "platform/FaceLandmarker.h"

#include "core/Log.h"
#include "platform/FaceBackend.h"

struct FaceLandmarker::Detector
{
    std::unique_ptr<FaceDetector> faces;
    bool hasModel = false;
};

FaceLandmarker::FaceLandmarker(QString modelPath)
    : m_modelPath(std::move(modelPath))
{
}

FaceLandmarker::~FaceLandmarker() = default;

void FaceLandmarker::loadModel()
{
    // Set before the attempt, so a model that cannot be read is tried and logged once, not for
    // every picture with a face.
    m_triedModel = true;
    QString error;
    if (m_detector->faces->loadModel(m_modelPath, &error))
        m_detector->hasModel = true;
    else
        Log::failure(QStringLiteral("face landmarks: no point model at %1 (%2); faces are found without points")
                         .arg(m_modelPath, error));
}

// Stays false until a detect has found a face, since the model is not read before then.
bool FaceLandmarker::hasModel() const
{
    return m_detector && m_detector->hasModel;
}

bool FaceLandmarker::ensureDetector()
{
    if (m_detector)
        return true;
    // Without the face module nothing is found (the loader logs why, once).
    FaceBackend *backend = FaceBackend::shared();
    // Nothing is stored on failure, so the next detect asks for the backend again.
    if (!backend)
        return false;
    m_detector = std::make_unique<Detector>();
    m_detector->faces = backend->detector();
    return true;
}

namespace {

QImage greyOf(const QImage &picture)
{
    return picture.format() == QImage::Format_Grayscale8 ? picture : picture.convertToFormat(QImage::Format_Grayscale8);
}

} // namespace

std::vector<FaceLandmarker::Face> FaceLandmarker::detect(const QImage &picture)
{
    if (!ensureDetector())
        return {};
    const QImage grey = greyOf(picture);
    if (grey.isNull())
        return {};
    std::vector<QRectF> boxes;
    for (const QRect &box : m_detector->faces->faces(grey))
        boxes.emplace_back(box);
    return withPoints(grey, boxes);
}

std::vector<FaceLandmarker::Face> FaceLandmarker::detect(const QImage &picture, const QRect &region, double scale)
{
    if (!ensureDetector())
        return {};
    const QImage grey = greyOf(picture);
    if (grey.isNull())
        return {};
    return withPoints(grey, m_detector->faces->faces(grey, region, scale));
}

std::vector<FaceLandmarker::Face> FaceLandmarker::withPoints(const QImage &grey, const std::vector<QRectF> &boxes)
{
    if (!boxes.empty() && !m_triedModel)
        loadModel();
    std::vector<Face> found;
    for (const QRectF &box : boxes) {
        Face face;
        face.box = box;
        if (m_detector->hasModel) {
            // The point model takes whole pixels, edges included.
            const QRect pixels(QPoint(qRound(box.left()), qRound(box.top())),
                QPoint(qRound(box.right()) - 1, qRound(box.bottom()) - 1));
            // The right edge of a QRectF lies one past the last pixel, hence the - 1 above: a box
            // at 10 with width 80 has right() 90 and covers pixels 10 to 89.
            std::vector<QPointF> points = m_detector->faces->points(grey, pixels);
            // With any other number of points the face is still returned, with its box alone.
            if (points.size() == size_t(kPointCount))
                face.points = std::move(points);
        }
        found.push_back(std::move(face));
    }
    return found;
}
