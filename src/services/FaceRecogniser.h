// The face camera's readings: one analysed frame each, judged by the face match and liveness.
#pragma once

#include "services/FaceEmbedding.h"
#include "services/FaceLandmarkFrame.h"
#include "services/FaceSignature.h"

#include <QDateTime>
#include <optional>

class FaceRecogniser
{
public:
    struct Reading
    {
        // The largest face's geometry; none without a face or when it cannot be made.
        std::optional<FaceSignature> signature;
        std::optional<FaceLandmarkFrame> landmarks;
        // At most on every third analysed frame.
        std::optional<FaceEmbedding> embedding;
        int faceCount = 0;
        // 0 to 1; −1 without a face or a quality.
        float quality = -1;
        // Head pose in radians.
        std::optional<double> yaw;
        std::optional<double> pitch;
        std::optional<double> roll;
        // When the analysis finished, not when the frame was captured.
        QDateTime timestamp;

        bool operator==(const Reading &) const = default;
    };
};
