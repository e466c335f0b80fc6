#include "services/FacePose.h"

#include <cmath>
#include <opencv2/calib3d.hpp>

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
    std::vector<cv::Point3d> head;
    std::vector<cv::Point2d> seen;
    for (size_t i = 0; i < kPointIndices.size(); ++i) {
        head.emplace_back(kHeadPoints[i][0], kHeadPoints[i][1], kHeadPoints[i][2]);
        const QPointF p = points[size_t(kPointIndices[i])];
        seen.emplace_back(p.x(), p.y());
    }
    // No calibration: a focal length of the picture's width and the centre as principal point.
    const double focal = size.width();
    const cv::Matx33d camera(focal, 0, size.width() / 2, 0, focal, size.height() / 2, 0, 0, 1);
    cv::Mat rotation;
    cv::Mat translation;
    try {
        if (!cv::solvePnP(head, seen, camera, cv::noArray(), rotation, translation, false, cv::SOLVEPNP_ITERATIVE))
            return std::nullopt;
    } catch (const cv::Exception &) {
        return std::nullopt;
    }
    cv::Matx33d r;
    cv::Rodrigues(rotation, r);
    // r = Rz(roll) · Ry(yaw) · Rx(pitch) in camera axes (x right, y down, z forward).
    Pose pose;
    pose.yaw = std::atan2(-r(2, 0), std::hypot(r(2, 1), r(2, 2)));
    pose.pitch = std::atan2(r(2, 1), r(2, 2));
    pose.roll = std::atan2(r(1, 0), r(0, 0));
    if (!std::isfinite(pose.yaw) || !std::isfinite(pose.pitch) || !std::isfinite(pose.roll))
        return std::nullopt;
    return pose;
}

} // namespace FacePose
