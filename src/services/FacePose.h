// Head pose from the 68 landmark points: a generic head fitted to six of them (chin, nose tip,
// the outer eye corners, the mouth corners). Signs as the user sees them: yaw < 0 when they
// turn to their own left, roll > 0 when they tilt their head to their own left (both to the
// right of the unmirrored picture), pitch > 0 when they look down. Radians.
#pragma once

#include <QPointF>
#include <QSizeF>
#include <array>
#include <optional>
#include <vector>

namespace FacePose {

struct Pose
{
    double yaw = 0;
    double pitch = 0;
    double roll = 0;
};

// The indices of the six points fitted, in the 68-point scheme, and the generic head's
// matching points (millimetre-like units, x to the picture's right, y down, z away from the
// camera, the nose tip at the origin).
inline constexpr std::array<int, 6> kPointIndices = {8, 30, 36, 45, 48, 54};
extern const std::array<std::array<double, 3>, 6> kHeadPoints;

// Beyond this either way (radians) a roll or pitch is no head facing the camera.
inline constexpr double kMostAngle = 1.2;

// `points` in pixels (y down) of a picture of `size`; nothing with fewer than 68 points, when
// the fit fails, or when it reads a face turned beyond kMostAngle in roll or pitch.
std::optional<Pose> estimate(const std::vector<QPointF> &points, QSizeF size);

} // namespace FacePose
