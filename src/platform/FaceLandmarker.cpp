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
    m_triedModel = true;
    QString error;
    if (m_detector->faces->loadModel(m_modelPath, &error))
        m_detector->hasModel = true;
    else
        Log::failure(QStringLiteral("face landmarks: no point model at %1 (%2); faces are found without points")
                         .arg(m_modelPath, error));
}

bool FaceLandmarker::hasModel() const
{
    return m_detector && m_detector->hasModel;
}

std::vector<FaceLandmarker::Face> FaceLandmarker::detect(const QImage &picture)
{
    if (!m_detector) {
        // Without the face module nothing is found (the loader logs why, once).
        FaceBackend *backend = FaceBackend::shared();
        if (!backend)
            return {};
        m_detector = std::make_unique<Detector>();
        m_detector->faces = backend->detector();
    }
    const QImage grey
        = picture.format() == QImage::Format_Grayscale8 ? picture : picture.convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull())
        return {};
    const std::vector<QRect> boxes = m_detector->faces->faces(grey);
    if (!boxes.empty() && !m_triedModel)
        loadModel();
    std::vector<Face> found;
    for (const QRect &box : boxes) {
        Face face;
        face.box = QRectF(box);
        if (m_detector->hasModel) {
            std::vector<QPointF> points = m_detector->faces->points(grey, box);
            if (points.size() == size_t(kPointCount))
                face.points = std::move(points);
        }
        found.push_back(std::move(face));
    }
    return found;
}
