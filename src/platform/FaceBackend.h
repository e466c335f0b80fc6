// The face module's backend (BackendModule): dlib's HOG frontal-face detector and 68-point shape
// predictor, and the OpenCV steps of the face analysis (the aligned crop, the head-pose fit).
#pragma once

#include "platform/BackendModule.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <array>
#include <memory>
#include <optional>
#include <vector>

// Not thread-safe: one owner thread.
class FaceDetector
{
public:
    virtual ~FaceDetector() = default;
    // The faces of an 8-bit grey picture, in pixels, in the detector's order.
    virtual std::vector<QRect> faces(const QImage &grey) = 0;
    // Reads the point model; false with the reason.
    [[nodiscard]] virtual bool loadModel(const QString &path, QString *error) = 0;
    // The face's points in pixels, in the model's order; empty before a model is read.
    virtual std::vector<QPointF> points(const QImage &grey, const QRect &face) = 0;
};

class FaceBackend
{
public:
    static constexpr auto kModule = "face";

    // Row-major matrices: 2 × 3 (picture to crop) and 3 × 3.
    using Affine = std::array<double, 6>;
    using Matrix = std::array<double, 9>;

    virtual ~FaceBackend() = default;
    virtual std::unique_ptr<FaceDetector> detector() = 0;
    // The 8-bit grey picture brought onto a `side` × `side` crop (bilinear, edges repeated),
    // its histogram equalised; null when it cannot be made.
    virtual QImage alignedCrop(const QImage &grey, const Affine &toCrop, int side) = 0;
    // The rotation (iterative PnP, no lens distortion) that brings the model points onto the
    // seen ones through `camera`; nothing when the fit fails.
    virtual std::optional<Matrix> rotation(
        const std::vector<std::array<double, 3>> &model, const std::vector<QPointF> &seen, const Matrix &camera)
        = 0;

    // The loaded module's backend, or null when it cannot be loaded.
    static FaceBackend *shared() { return BackendModule::load<FaceBackend>(); }
};
