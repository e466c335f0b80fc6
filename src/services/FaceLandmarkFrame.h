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

    // The points a face does not move by itself, as x, y pairs: each eye's two corners (its
    // first point and the one half way round), the brows, the nose and the outline; not the
    // eyelids, which blink, nor the lips, which speak. Empty unless there are eight regions.
    std::vector<double> steadyPoints() const;
};
