#include "platform/FaceLandmarker.h"

#include "core/Log.h"

#include <QFile>
#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/opencv.h>
#include <fstream>

struct FaceLandmarker::Detector
{
    dlib::frontal_face_detector faces = dlib::get_frontal_face_detector();
    dlib::shape_predictor predictor;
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
    try {
        std::ifstream in(QFile::encodeName(m_modelPath).toStdString(), std::ios::binary);
        if (!in)
            throw dlib::serialization_error("the file cannot be read");
        dlib::deserialize(m_detector->predictor, in);
        m_detector->hasModel = true;
    } catch (const std::exception &error) {
        Log::failure(QStringLiteral("face landmarks: no point model at %1 (%2); faces are found without points")
                         .arg(m_modelPath, QString::fromLocal8Bit(error.what())));
    }
}

bool FaceLandmarker::hasModel() const
{
    return m_detector && m_detector->hasModel;
}

std::vector<FaceLandmarker::Face> FaceLandmarker::detect(const QImage &picture)
{
    if (!m_detector)
        m_detector = std::make_unique<Detector>();
    const QImage grey = picture.format() == QImage::Format_Grayscale8
        ? picture
        : picture.convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull())
        return {};
    // A view of the picture's bytes, no copy.
    const cv::Mat pixels(grey.height(), grey.width(), CV_8UC1, const_cast<uchar *>(grey.constBits()),
        size_t(grey.bytesPerLine()));
    const dlib::cv_image<unsigned char> view(pixels);
    const std::vector<dlib::rectangle> boxes = m_detector->faces(view);
    if (!boxes.empty() && !m_triedModel)
        loadModel();
    std::vector<Face> found;
    for (const dlib::rectangle &box : boxes) {
        Face face;
        face.box = QRectF(box.left(), box.top(), box.width(), box.height());
        if (m_detector->hasModel) {
            const dlib::full_object_detection shape = m_detector->predictor(view, box);
            if (shape.num_parts() == kPointCount) {
                face.points.reserve(kPointCount);
                for (unsigned long i = 0; i < shape.num_parts(); ++i)
                    face.points.emplace_back(shape.part(i).x(), shape.part(i).y());
            }
        }
        found.push_back(std::move(face));
    }
    return found;
}
