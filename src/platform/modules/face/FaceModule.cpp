// The face module: dlib's detector and point model, OpenCV's warp and pose fit.
#include "platform/FaceBackend.h"

#include <QFile>
#include <cstring>
#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/opencv.h>
#include <fstream>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// A view of an 8-bit grey picture's bytes, no copy.
cv::Mat pixelsOf(const QImage &grey)
{
    return cv::Mat(
        grey.height(), grey.width(), CV_8UC1, const_cast<uchar *>(grey.constBits()), size_t(grey.bytesPerLine()));
}

class DlibFaceDetector final : public FaceDetector
{
public:
    std::vector<QRect> faces(const QImage &grey) override
    {
        const cv::Mat pixels = pixelsOf(grey);
        const dlib::cv_image<unsigned char> view(pixels);
        std::vector<QRect> found;
        for (const dlib::rectangle &box : m_faces(view))
            found.emplace_back(QRect(int(box.left()), int(box.top()), int(box.width()), int(box.height())));
        return found;
    }

    bool loadModel(const QString &path, QString *error) override
    {
        try {
            std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
            if (!in)
                throw dlib::serialization_error("the file cannot be read");
            dlib::deserialize(m_predictor, in);
            m_hasModel = true;
            return true;
        } catch (const std::exception &failure) {
            if (error)
                *error = QString::fromLocal8Bit(failure.what());
            return false;
        }
    }

    std::vector<QPointF> points(const QImage &grey, const QRect &face) override
    {
        if (!m_hasModel)
            return {};
        const cv::Mat pixels = pixelsOf(grey);
        const dlib::cv_image<unsigned char> view(pixels);
        const dlib::rectangle box(face.left(), face.top(), face.right(), face.bottom());
        const dlib::full_object_detection shape = m_predictor(view, box);
        std::vector<QPointF> found;
        found.reserve(shape.num_parts());
        for (unsigned long i = 0; i < shape.num_parts(); ++i)
            found.emplace_back(shape.part(i).x(), shape.part(i).y());
        return found;
    }

private:
    dlib::frontal_face_detector m_faces = dlib::get_frontal_face_detector();
    dlib::shape_predictor m_predictor;
    bool m_hasModel = false;
};

class Backend final : public FaceBackend
{
public:
    std::unique_ptr<FaceDetector> detector() override { return std::make_unique<DlibFaceDetector>(); }

    QImage alignedCrop(const QImage &grey, const Affine &toCrop, int side) override
    {
        const cv::Matx23d transform(toCrop[0], toCrop[1], toCrop[2], toCrop[3], toCrop[4], toCrop[5]);
        cv::Mat crop;
        cv::warpAffine(pixelsOf(grey), crop, transform, cv::Size(side, side), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        if (crop.empty())
            return {};
        cv::equalizeHist(crop, crop);
        QImage picture(crop.cols, crop.rows, QImage::Format_Grayscale8);
        for (int y = 0; y < crop.rows; ++y)
            std::memcpy(picture.scanLine(y), crop.ptr(y), size_t(crop.cols));
        return picture;
    }

    std::optional<Matrix> rotation(const std::vector<std::array<double, 3>> &model, const std::vector<QPointF> &seen,
        const Matrix &camera) override
    {
        std::vector<cv::Point3d> head;
        for (const std::array<double, 3> &point : model)
            head.emplace_back(point[0], point[1], point[2]);
        std::vector<cv::Point2d> picture;
        for (const QPointF &point : seen)
            picture.emplace_back(point.x(), point.y());
        const cv::Matx33d intrinsics(camera.data());
        cv::Mat rotationVector;
        cv::Mat translation;
        try {
            if (!cv::solvePnP(head, picture, intrinsics, cv::noArray(), rotationVector, translation, false,
                    cv::SOLVEPNP_ITERATIVE))
                return std::nullopt;
        } catch (const cv::Exception &) {
            return std::nullopt;
        }
        cv::Matx33d r;
        cv::Rodrigues(rotationVector, r);
        Matrix matrix;
        for (int i = 0; i < 9; ++i)
            matrix[size_t(i)] = r.val[i];
        return matrix;
    }
};

} // namespace

extern "C" Q_DECL_EXPORT void *quillbeamModule()
{
    static Backend backend;
    return &backend;
}
