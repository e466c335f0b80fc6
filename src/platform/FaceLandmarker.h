// Faces and their 68 landmark points in a grey picture: dlib's HOG frontal-face detector and
// its shape predictor with the model of Debian's libdlib-data, in the face module (loaded at
// the first picture; without it no face is found). Not thread-safe: one owner
// thread. The point model (about 100 MB) is read when the first face is found, on the
// caller's thread; without it faces are still found, with no points, and that is logged once.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <array>
#include <memory>
#include <vector>

class FaceLandmarker
{
    Q_DISABLE_COPY_MOVE(FaceLandmarker)

public:
    static constexpr int kPointCount = 68;
    static constexpr auto kModelPath = "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";

    struct Face
    {
        // In pixels of the picture, y downwards.
        QRectF box;
        // The 68-point scheme's points in pixels; empty when there is no model.
        std::vector<QPointF> points;
    };

    explicit FaceLandmarker(QString modelPath = QString::fromLatin1(kModelPath));
    ~FaceLandmarker();

    // The faces of an 8-bit grey picture (any other format is converted), in the detector's order.
    std::vector<Face> detect(const QImage &picture);
    // The faces within `region` of the picture, searched on a copy of the region scaled by
    // `scale` (cheaper, for faces at least 80 / scale pixels wide); their points are read on the
    // whole picture.
    std::vector<Face> detect(const QImage &picture, const QRect &region, double scale);
    // Whether the point model was read; false before the first face.
    bool hasModel() const;

private:
    struct Detector;

    void loadModel();
    bool ensureDetector();
    std::vector<Face> withPoints(const QImage &grey, const std::vector<QRectF> &boxes);

    QString m_modelPath;
    bool m_triedModel = false;
    std::unique_ptr<Detector> m_detector;
};
