// Where the eyes and the mouth land in the 160 by 160 appearance crop, and the least-squares
// similarity transform (rotation, uniform scale, shift) that brings measured points there.
#pragma once

#include "services/FaceSignature.h"

#include <array>
#include <optional>
#include <vector>

namespace FaceAligner {

// Maps (x, y) to (a·x + c·y + tx, b·x + d·y + ty).
struct Transform
{
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const Transform &) const = default;
    FacePoint map(FacePoint p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
};

// Left-eye centre, right-eye centre, mouth centre; y upwards for camera images.
std::array<FacePoint, 3> canonicalPoints(bool yUp);
// The first of the 68 points that the descriptor's chip is fitted to (eyebrows to lips).
inline constexpr int kChipFirstPoint = 17;
// Where points 17–67 of an average face land in the descriptor's `side` × `side` chip (y
// down): the face the network learned from, a quarter of its size of margin on every side.
std::vector<FacePoint> chipPoints(int side);
// Nothing for fewer than two points, lists of unequal length or a source without spread.
std::optional<Transform> similarityTransform(const std::vector<FacePoint> &from, const std::vector<FacePoint> &to);

} // namespace FaceAligner
