// One frame's raw landmark shape in the eye frame, not resampled: what the depth test of
// face liveness fits plane mappings between.
#pragma once

#include "services/FaceSignature.h"

#include <optional>
#include <vector>

struct FaceLandmarkFrame
{
    // x and y of every point, in pairs, regions in the signature's order.
    std::vector<double> points;
    // Points per region, eight entries.
    std::vector<int> counts;

    bool operator==(const FaceLandmarkFrame &) const = default;

    // Nothing when the eyes give no frame, a region is missing or empty, or fewer than 8 points.
    static std::optional<FaceLandmarkFrame> make(const FaceSignature::Landmarks &landmarks);
};
