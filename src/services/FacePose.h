// Head pose from the 68 landmark points: a generic head fitted to six of them (chin, nose tip,
// the outer eye corners, the mouth corners). Signs as the user sees them: yaw < 0 when they
// turn to their own left, roll > 0 when they tilt their head to their own left (both to the
// right of the unmirrored picture), pitch > 0 when they look down. Radians, in camera axes.
//
// Faces differ in width far more than the generic head allows, and a rigid fit reads a face
// narrower than the head as one turned away (a turn foreshortens): a frontal face then read
// about ±0.35, its sign set by a pixel of nose. So the fit takes the width of the eyes and of
// the mouth from the face itself, and reads the turn only from what the width cannot give:
// how the nose, chin, eye and mouth middles shift sideways against each other with depth.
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
// camera, the nose tip at the origin). Only the heights and depths are used; the widths are
// the face's own.
inline constexpr std::array<int, 6> kPointIndices = {8, 30, 36, 45, 48, 54};
extern const std::array<std::array<double, 3>, 6> kHeadPoints;

// Beyond this either way (radians) a roll or pitch is no head facing the camera.
inline constexpr double kMostAngle = 1.2;

// `points` in pixels (y down) of a picture of `size` (the camera: a focal length of the
// picture's width, its centre as principal point); yaw and pitch against the line from the
// camera to the nose tip, so a face looking at the camera reads 0 wherever it is. Nothing with
// fewer than 68 points, when the points give no pose, or when it reads a face turned beyond
// kMostAngle in roll or pitch.
std::optional<Pose> estimate(const std::vector<QPointF> &points, QSizeF size);

} // namespace FacePose
