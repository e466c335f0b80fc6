// The face module's backend (BackendModule): dlib's HOG frontal-face detector and 68-point shape
// predictor, and the OpenCV steps of the face analysis (the aligned chip, the learned face
// descriptor).
#pragma once

#include "platform/BackendModule.h"
#include "platform/FaceWeights.h"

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
    // The faces within `region` of the picture, searched on a copy of it scaled by `scale`
    // (a face must be 80 pixels wide there to be found); boxes in pixels of the picture.
    virtual std::vector<QRectF> faces(const QImage &grey, const QRect &region, double scale) = 0;
    // Reads the point model; false with the reason.
    [[nodiscard]] virtual bool loadModel(const QString &path, QString *error) = 0;
    // The face's points in pixels, in the model's order; empty before a model is read.
    virtual std::vector<QPointF> points(const QImage &grey, const QRect &face) = 0;
};

// The learned face descriptor: a ResNet of 29 convolutions turning a 150 × 150 face chip into
// 128 values (norm about 1.3–1.5). Not thread-safe: one owner thread.
class FaceDescriber
{
public:
    static constexpr int kChipSide = 150;
    static constexpr int kValues = 128;

    virtual ~FaceDescriber() = default;
    // The descriptor of an RGB888 chip of kChipSide pixels; empty for any other picture.
    virtual std::vector<float> describe(const QImage &chip) = 0;
};

class FaceBackend
{
public:
    static constexpr auto kModule = "face";

    // Row-major 2 × 3 matrix: picture to crop.
    using Affine = std::array<double, 6>;

    virtual ~FaceBackend() = default;
    virtual std::unique_ptr<FaceDetector> detector() = 0;
    // The network built from the weights of FaceWeightsFile; null, with the reason, when a
    // tensor is missing or has another shape.
    virtual std::unique_ptr<FaceDescriber> describer(const FaceWeights &weights, QString *error) = 0;
    // The RGB888 picture brought onto a `side` × `side` chip (bilinear, edges repeated); null
    // when it cannot be made.
    virtual QImage chip(const QImage &rgb, const Affine &toChip, int side) = 0;

    // The loaded module's backend, or null when it cannot be loaded.
    static FaceBackend *shared() { return BackendModule::load<FaceBackend>(); }
};
