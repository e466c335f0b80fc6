#include "services/FaceAligner.h"

#include <cmath>
#include <limits>

namespace FaceAligner {

std::array<FacePoint, 3> canonicalPoints(bool yUp)
{
    // A 112 by 112 face template scaled by 160/112; written out, since computing it again
    // rounds some digits differently.
    if (yUp)
        return {FacePoint {54.70657142857143, 86.14814285714286}, FacePoint {105.04542857142857, 86.42657142857144},
            FacePoint {80.19942857142857, 28.164571428571435}};
    return {FacePoint {54.70657142857143, 73.85185714285714}, FacePoint {105.04542857142857, 73.57342857142856},
        FacePoint {80.19942857142857, 131.83542857142857}};
}

std::optional<Transform> similarityTransform(const std::vector<FacePoint> &from, const std::vector<FacePoint> &to)
{
    const size_t n = from.size();
    if (n < 2 || to.size() != n)
        return std::nullopt;
    FacePoint meanA, meanB;
    for (size_t i = 0; i < n; ++i) {
        meanA.x += from[i].x;
        meanA.y += from[i].y;
        meanB.x += to[i].x;
        meanB.y += to[i].y;
    }
    meanA = {meanA.x / double(n), meanA.y / double(n)};
    meanB = {meanB.x / double(n), meanB.y / double(n)};
    double sx = 0, sy = 0, v = 0;
    for (size_t i = 0; i < n; ++i) {
        const double fx = from[i].x - meanA.x, fy = from[i].y - meanA.y;
        const double ex = to[i].x - meanB.x, ey = to[i].y - meanB.y;
        sx += fx * ex + fy * ey;
        sy += fx * ey - fy * ex;
        v += fx * fx + fy * fy;
    }
    constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
    if (!(v > kEpsilon))
        return std::nullopt;
    const double s = std::sqrt(sx * sx + sy * sy) / v;
    if (!std::isfinite(s) || !(s > kEpsilon))
        return std::nullopt;
    const double theta = std::atan2(sy, sx);
    Transform t;
    t.a = s * std::cos(theta);
    t.b = s * std::sin(theta);
    t.c = -s * std::sin(theta);
    t.d = s * std::cos(theta);
    t.tx = meanB.x - (t.a * meanA.x + t.c * meanA.y);
    t.ty = meanB.y - (t.b * meanA.x + t.d * meanA.y);
    return t;
}

} // namespace FaceAligner
