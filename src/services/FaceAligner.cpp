/*
 * Supplies fixed target positions for face points and fits the transform that carries measured
 * points onto such targets. The two point functions only return or scale constants;
 * similarityTransform() pairs its lists by index, so both must name the same features in the same
 * order. Nothing is kept between calls.
 */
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
    // The same template with y turned over inside 160: 160 − 86.148 = 73.852 for the first eye,
    // and x stays.
    return {FacePoint {54.70657142857143, 73.85185714285714}, FacePoint {105.04542857142857, 73.57342857142856},
        FacePoint {80.19942857142857, 131.83542857142857}};
}

std::vector<FacePoint> chipPoints(int side)
{
    // The average face of the network's training chips, in [0, 1] across the eyebrows and
    // from the eyebrows to the chin.
    static constexpr std::array<double, 51> kX = {0.000213256, 0.0752622, 0.18113, 0.29077, 0.393397, 0.586856,
        0.689483, 0.799124, 0.904991, 0.98004, 0.490127, 0.490127, 0.490127, 0.490127, 0.36688, 0.426036, 0.490127,
        0.554217, 0.613373, 0.121737, 0.187122, 0.265825, 0.334606, 0.260918, 0.182743, 0.645647, 0.714428,
        0.793132, 0.858516, 0.79751, 0.719335, 0.254149, 0.340985, 0.428858, 0.490127, 0.551395, 0.639268,
        0.726104, 0.642159, 0.556721, 0.490127, 0.423532, 0.338094, 0.290379, 0.428096, 0.490127, 0.552157,
        0.689874, 0.553364, 0.490127, 0.42689};
    static constexpr std::array<double, 51> kY = {0.106454, 0.038915, 0.0187482, 0.0344891, 0.0773906, 0.0773906,
        0.0344891, 0.0187482, 0.038915, 0.106454, 0.203352, 0.307009, 0.409805, 0.515625, 0.587326, 0.609345,
        0.628106, 0.609345, 0.587326, 0.216423, 0.178758, 0.179852, 0.231733, 0.245099, 0.244077, 0.231733,
        0.179852, 0.178758, 0.216423, 0.244077, 0.245099, 0.780233, 0.745405, 0.727388, 0.742578, 0.727388,
        0.745405, 0.780233, 0.864805, 0.902192, 0.909281, 0.902192, 0.864805, 0.784792, 0.778746, 0.785343,
        0.778746, 0.784792, 0.824182, 0.831803, 0.824182};
    constexpr double kMargin = 0.25;
    std::vector<FacePoint> points;
    points.reserve(kX.size());
    // Template 0 to 1 is padded by the margin on both ends, then scaled: with side 150, a 0 lands
    // at (0.25 / 1.5) · 150 = 25 and a 1 at 125.
    for (size_t i = 0; i < kX.size(); ++i)
        points.push_back({(kMargin + kX[i]) / (2 * kMargin + 1) * side, (kMargin + kY[i]) / (2 * kMargin + 1) * side});
    return points;
}

// Closed-form fit: both lists are centred on their means, the sums of dot and cross products give
// the angle and the scale, and the shift comes last. A mirrored source is not flipped, since the
// result holds rotation and uniform scale only. Example: (0,0), (2,0) onto (0,0), (0,4) gives sx =
// 0, sy = 4, v = 2, so scale 2, a quarter turn and no shift.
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
    // Written as a negated comparison so that NaN is refused too; v is the divisor below.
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
    // The shift takes the source mean exactly onto the target mean, so it needs the finished a to
    // d.
    t.tx = meanB.x - (t.a * meanA.x + t.c * meanA.y);
    t.ty = meanB.y - (t.b * meanA.x + t.d * meanA.y);
    return t;
}

} // namespace FaceAligner
