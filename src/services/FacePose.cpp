#include "services/FacePose.h"

#include "platform/FaceBackend.h"

#include <cmath>

namespace FacePose {

const std::array<std::array<double, 3>, 6> kHeadPoints = {{
    {0, 330, 65}, // chin
    {0, 0, 0}, // nose tip
    {-225, -170, 135}, // outer corner of the eye on the picture's left
    {225, -170, 135}, // outer corner of the eye on the picture's right
    {-150, 150, 125}, // mouth corner on the picture's left
    {150, 150, 125}, // mouth corner on the picture's right
}};

std::optional<Pose> estimate(const std::vector<QPointF> &points, QSizeF size)
{
    if (points.size() < 68 || size.isEmpty())
        return std::nullopt;
    FaceBackend *backend = FaceBackend::shared();
    if (!backend)
        return std::nullopt;
    std::vector<QPointF> seen;
    for (const int index : kPointIndices)
        seen.push_back(points[size_t(index)]);
    // No calibration: a focal length of the picture's width and the centre as principal point.
    const double focal = size.width();
    const std::optional<FaceBackend::Matrix> rotation = backend->rotation({kHeadPoints.begin(), kHeadPoints.end()},
        seen, {focal, 0, size.width() / 2, 0, focal, size.height() / 2, 0, 0, 1});
    if (!rotation)
        return std::nullopt;
    const auto r = [&rotation](int row, int column) { return (*rotation)[size_t(row * 3 + column)]; };
    // r = Rz(roll) · Ry(yaw) · Rx(pitch) in camera axes (x right, y down, z forward).
    Pose pose;
    pose.yaw = std::atan2(-r(2, 0), std::hypot(r(2, 1), r(2, 2)));
    pose.pitch = std::atan2(r(2, 1), r(2, 2));
    pose.roll = std::atan2(r(1, 0), r(0, 0));
    if (!std::isfinite(pose.yaw) || !std::isfinite(pose.pitch) || !std::isfinite(pose.roll))
        return std::nullopt;
    // A face the detector found looks at the camera and is not upside down: a fit that turned
    // it half round is the mirror solution of a flat-looking point set, not a pose.
    if (std::abs(pose.roll) > kMostAngle || std::abs(pose.pitch) > kMostAngle)
        return std::nullopt;
    return pose;
}

} // namespace FacePose
