#include "services/FacePose.h"

#include <algorithm>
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

namespace {

// The perspective is taken out a little more each round; four rounds settle it to a
// thousandth of a radian even for a face a hand's width from the lens.
constexpr int kRounds = 5;

enum Point { Chin, Nose, EyeLeft, EyeRight, MouthLeft, MouthRight };

// The middle line of the face: points whose sideways place does not depend on its width, in
// the model's down and depth axes, with their mean and second moments.
struct MiddleLine
{
    std::array<std::array<double, 2>, 4> points;
    double meanY = 0, meanZ = 0;
    double yy = 0, yz = 0, zz = 0, det = 0;
};

MiddleLine middleLine()
{
    MiddleLine line;
    line.points = {{
        {kHeadPoints[Nose][1], kHeadPoints[Nose][2]},
        {kHeadPoints[Chin][1], kHeadPoints[Chin][2]},
        {kHeadPoints[EyeLeft][1], kHeadPoints[EyeLeft][2]},
        {kHeadPoints[MouthLeft][1], kHeadPoints[MouthLeft][2]},
    }};
    for (const auto &[y, z] : line.points) {
        line.meanY += y / 4;
        line.meanZ += z / 4;
    }
    for (const auto &[y, z] : line.points) {
        line.yy += (y - line.meanY) * (y - line.meanY);
        line.yz += (y - line.meanY) * (z - line.meanZ);
        line.zz += (z - line.meanZ) * (z - line.meanZ);
    }
    line.det = line.yy * line.zz - line.yz * line.yz;
    return line;
}

} // namespace

std::optional<Pose> estimate(const std::vector<QPointF> &points, QSizeF size)
{
    if (points.size() < 68 || size.isEmpty())
        return std::nullopt;
    std::array<QPointF, 6> seen;
    for (size_t i = 0; i < seen.size(); ++i)
        seen[i] = points[size_t(kPointIndices[i])];
    const double focal = size.width();
    // Points are pixel indices: the picture's middle lies between its middle pixels.
    const QPointF centre((size.width() - 1) / 2, (size.height() - 1) / 2);

    const MiddleLine model = middleLine();
    const auto &middle = model.points;
    const double meanY = model.meanY, meanZ = model.meanZ;
    const double yy = model.yy, yz = model.yz, zz = model.zz, modelDet = model.det;

    // Each point's depth beyond the nose tip's, as a share of the nose tip's distance.
    std::array<double, 6> nearer {};
    Pose pose;
    for (int round = 0; round < kRounds; ++round) {
        // The picture as a camera without perspective would have taken it (scaled
        // orthographic about the nose tip).
        std::array<QPointF, 6> flat;
        for (size_t i = 0; i < flat.size(); ++i)
            flat[i] = centre + (seen[i] - centre) * (1 + nearer[i]);
        const std::array<QPointF, 4> shown = {flat[Nose], flat[Chin], (flat[EyeLeft] + flat[EyeRight]) / 2,
            (flat[MouthLeft] + flat[MouthRight]) / 2};
        QPointF meanShown;
        for (const QPointF &p : shown)
            meanShown += p / 4;
        double uy = 0, uz = 0, vy = 0, vz = 0;
        for (size_t i = 0; i < shown.size(); ++i) {
            const QPointF p = shown[i] - meanShown;
            uy += p.x() * (middle[i][0] - meanY);
            uz += p.x() * (middle[i][1] - meanZ);
            vy += p.y() * (middle[i][0] - meanY);
            vz += p.y() * (middle[i][1] - meanZ);
        }
        // The picture of the head's down axis (a) and of its depth axis (b), each times the scale.
        const double ax = (uy * zz - uz * yz) / modelDet, bx = (uz * yy - uy * yz) / modelDet;
        const double ay = (vy * zz - vz * yz) / modelDet, by = (vz * yy - vy * yz) / modelDet;
        // Both axes are of unit length and at right angles: k = 1 / scale², the smaller root,
        // written so that a frontal face (b = 0) is no special case.
        const double sum = ax * ax + ay * ay + bx * bx + by * by;
        const double cross = ax * by - ay * bx;
        const double k = 2 / (sum + std::sqrt(std::max(0.0, sum * sum - 4 * cross * cross)));
        if (!(sum > 0) || !std::isfinite(k))
            return std::nullopt;
        // How far each axis points away from the camera. A face the detector found faces it, so
        // the depth axis points away: this picks the one of the two mirror-image solutions.
        double downAway = std::sqrt(std::max(0.0, 1 - k * (ax * ax + ay * ay)));
        const double depthAway = std::sqrt(std::max(0.0, 1 - k * (bx * bx + by * by)));
        if (ax * bx + ay * by > 0)
            downAway = -downAway;
        const double sideAway = k * cross; // the sideways axis's share along the view
        const QPointF eyes = flat[EyeRight] - flat[EyeLeft];
        if (eyes.isNull())
            return std::nullopt;
        pose.yaw = std::atan2(-sideAway, std::hypot(downAway, depthAway));
        pose.pitch = std::atan2(downAway, depthAway);
        // The eye line is the picture of the sideways axis.
        pose.roll = std::atan2(eyes.y(), eyes.x());

        const double scale = 1 / std::sqrt(k);
        const double sideShown = std::sqrt(std::max(1e-9, 1 - sideAway * sideAway)) * scale;
        const double eyeHalf = std::hypot(eyes.x(), eyes.y()) / 2 / sideShown;
        const QPointF mouth = flat[MouthRight] - flat[MouthLeft];
        const double mouthHalf = std::hypot(mouth.x(), mouth.y()) / 2 / sideShown;
        const std::array<double, 6> side = {0, 0, -eyeHalf, eyeHalf, -mouthHalf, mouthHalf};
        const double distance = focal / scale;
        for (size_t i = 0; i < nearer.size(); ++i)
            nearer[i] = (sideAway * side[i] + downAway * kHeadPoints[i][1] + depthAway * kHeadPoints[i][2]) / distance;
    }
    // Turned against the line from the camera to the face, not the camera's axis: a face that
    // looks at the camera reads straight ahead wherever it is in the picture, as a face shown
    // straight on (a mirror-symmetric one) does. Read against the axis, a face off the middle
    // by a tenth of the picture's width read a turn of about 0.1 towards it.
    const QPointF sight = seen[Nose] - centre;
    pose.yaw -= std::atan2(sight.x(), focal);
    pose.pitch += std::atan2(sight.y(), std::hypot(sight.x(), focal));
    if (!std::isfinite(pose.yaw) || !std::isfinite(pose.pitch) || !std::isfinite(pose.roll))
        return std::nullopt;
    if (std::abs(pose.roll) > kMostAngle || std::abs(pose.pitch) > kMostAngle)
        return std::nullopt;
    return pose;
}

} // namespace FacePose
