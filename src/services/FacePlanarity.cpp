/*
 * Measures how badly one set of points maps onto another, as a root mean square distance in the
 * units of the target points. Two measures fit a homography by least squares, one over all points
 * and one that repeatedly drops the worst explained; the third fits a similarity in closed form.
 * The homography fits build normal equations, pass them to the linear solver and then measure each
 * point under the mapping found. Bad sizes and degenerate or non-finite results come back as
 * nothing, never as a distance of 0.
 */
#include "services/FacePlanarity.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace FacePlanarity {

namespace {

// Four points already fix the eight unknowns of a homography, leaving no misfit to measure; eight
// points give 16 equations for them.
constexpr size_t kLeastNumbers = 16; // 8 points
constexpr double kSingularPivot = 1e-12;
constexpr double kLeastWeight = 0.000001;

} // namespace

// Gaussian elimination with partial pivoting on a row-major 8 by 8 system. Both arrays are taken
// by value because they are overwritten on the way.
std::optional<std::array<double, 8>> solve(std::array<double, 64> a, std::array<double, 8> b)
{
    constexpr int n = 8;
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        double largest = std::fabs(a[col * n + col]);
        for (int row = col + 1; row < n; ++row) {
            if (std::fabs(a[row * n + col]) > largest) {
                largest = std::fabs(a[row * n + col]);
                pivot = row;
            }
        }
        // Written as a negated "greater than" so that a NaN pivot is refused along with a tiny
        // one.
        if (!(largest > kSingularPivot))
            return std::nullopt;
        if (pivot != col) {
            for (int k = 0; k < n; ++k)
                std::swap(a[col * n + k], a[pivot * n + k]);
            std::swap(b[col], b[pivot]);
        }
        for (int row = col + 1; row < n; ++row) {
            const double entry = a[row * n + col];
            if (entry == 0)
                continue;
            const double factor = entry / a[col * n + col];
            // Starts at `col` because earlier rounds have already cleared the columns to its left.
            for (int k = col; k < n; ++k)
                a[row * n + k] -= factor * a[col * n + k];
            b[row] -= factor * b[col];
        }
    }
    std::array<double, 8> x {};
    for (int row = n - 1; row >= 0; --row) {
        double sum = b[row];
        for (int k = row + 1; k < n; ++k)
            sum -= a[row * n + k] * x[k];
        x[row] = sum / a[row * n + row];
        // Catches overflow and any NaN that the pivot search passed over, since comparisons with
        // NaN are false.
        if (!std::isfinite(x[row]))
            return std::nullopt;
    }
    return x;
}

namespace {

using Homography = std::array<double, 8>;

// Coordinates are interleaved as x, y, and point i of one list must correspond to point i of the
// other.
bool fits(const std::vector<double> &from, const std::vector<double> &to)
{
    return from.size() == to.size() && from.size() % 2 == 0 && from.size() >= kLeastNumbers;
}

// The least-squares homography over the points whose `use` entry is true.
std::optional<Homography> fitHomography(
    const std::vector<double> &from, const std::vector<double> &to, const std::vector<bool> &use)
{
    // Sums the normal equations row by row, so the system stays 8 by 8 however many points are
    // used.
    std::array<double, 64> normal {};
    std::array<double, 8> rhs {};
    const auto addEquation = [&](const std::array<double, 8> &row, double target) {
        for (int i = 0; i < 8; ++i) {
            for (int j = 0; j < 8; ++j)
                normal[i * 8 + j] += row[i] * row[j];
            rhs[i] += row[i] * target;
        }
    };
    for (size_t i = 0; i < from.size(); i += 2) {
        if (!use[i / 2])
            continue;
        const double x = from[i], y = from[i + 1], u = to[i], v = to[i + 1];
        // With the ninth coefficient fixed at 1, u = (h0x + h1y + h2) / (h6x + h7y + 1) is
        // multiplied out to be linear in h. A point (2, 3) going to (4, 5) gives the row 2, 3, 1,
        // 0, 0, 0, -8, -12 with target 4, and 0, 0, 0, 2, 3, 1, -10, -15 with target 5.
        addEquation({x, y, 1, 0, 0, 0, -x * u, -y * u}, u);
        addEquation({0, 0, 0, x, y, 1, -x * v, -y * v}, v);
    }
    return solve(normal, rhs);
}

// Each point's squared misfit under the mapping; nothing when it is degenerate at a point.
std::optional<std::vector<double>> misfits(
    const Homography &h, const std::vector<double> &from, const std::vector<double> &to)
{
    std::vector<double> out;
    out.reserve(from.size() / 2);
    for (size_t i = 0; i < from.size(); i += 2) {
        const double x = from[i], y = from[i + 1];
        const double w = h[6] * x + h[7] * y + 1;
        // A divisor near zero sends the point towards infinity, where its misfit would mean
        // nothing.
        if (!(std::fabs(w) > kLeastWeight))
            return std::nullopt;
        const double pu = (h[0] * x + h[1] * y + h[2]) / w;
        const double pv = (h[3] * x + h[4] * y + h[5]) / w;
        out.push_back((pu - to[i]) * (pu - to[i]) + (pv - to[i + 1]) * (pv - to[i + 1]));
    }
    return out;
}

std::optional<double> rootMean(const std::vector<double> &squares, const std::vector<bool> &use)
{
    double sum = 0;
    size_t count = 0;
    for (size_t i = 0; i < squares.size(); ++i) {
        if (use[i]) {
            sum += squares[i];
            ++count;
        }
    }
    // No points in use gives NaN, which the check below turns into nothing.
    const double result = count ? std::sqrt(sum / double(count)) : NAN;
    if (!std::isfinite(result))
        return std::nullopt;
    return result;
}

constexpr int kRobustRounds = 3;
constexpr double kRobustKeep = 0.75;

} // namespace

std::optional<double> residual(const std::vector<double> &from, const std::vector<double> &to)
{
    if (!fits(from, to))
        return std::nullopt;
    const std::vector<bool> all(from.size() / 2, true);
    const std::optional<Homography> h = fitHomography(from, to, all);
    if (!h)
        return std::nullopt;
    const std::optional<std::vector<double>> squares = misfits(*h, from, to);
    if (!squares)
        return std::nullopt;
    return rootMean(*squares, all);
}

std::optional<double> robustResidual(const std::vector<double> &from, const std::vector<double> &to)
{
    if (!fits(from, to))
        return std::nullopt;
    const size_t points = from.size() / 2;
    // Keeps three quarters, rounded down, but at least 8: 20 points keep 15, 10 keep 8, and 8 keep
    // all, so nothing is trimmed there.
    const size_t keep = std::max<size_t>(kLeastNumbers / 2, size_t(double(points) * kRobustKeep));
    std::vector<bool> use(points, true);
    std::optional<std::vector<double>> squares;
    // Four fits with three selections between them. Misfits are taken for every point, dropped
    // ones included, so a point left out in one round can return in the next.
    for (int round = 0; round <= kRobustRounds; ++round) {
        const std::optional<Homography> h = fitHomography(from, to, use);
        if (!h)
            return std::nullopt;
        squares = misfits(*h, from, to);
        if (!squares)
            return std::nullopt;
        // Leaves before choosing again, so `use` still names the points the last mapping was
        // fitted to and the result is averaged over exactly those.
        if (round == kRobustRounds)
            break;
        // The best explained points, ties in order, for the next fit.
        std::vector<size_t> order(points);
        for (size_t i = 0; i < points; ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return (*squares)[a] < (*squares)[b]; });
        std::fill(use.begin(), use.end(), false);
        for (size_t i = 0; i < keep && i < points; ++i)
            use[order[i]] = true;
    }
    return rootMean(*squares, use);
}

// Allows only shift, rotation and uniform scale, so changes a homography could absorb, such as a
// tilted plane's foreshortening, remain in the result.
std::optional<double> similarityResidual(const std::vector<double> &from, const std::vector<double> &to)
{
    if (!fits(from, to))
        return std::nullopt;
    const double n = double(from.size() / 2);
    double fx = 0, fy = 0, tx = 0, ty = 0;
    for (size_t i = 0; i < from.size(); i += 2) {
        fx += from[i];
        fy += from[i + 1];
        tx += to[i];
        ty += to[i + 1];
    }
    fx /= n;
    fy /= n;
    tx /= n;
    ty /= n;
    double spread = 0, along = 0, across = 0;
    for (size_t i = 0; i < from.size(); i += 2) {
        const double x = from[i] - fx, y = from[i + 1] - fy, u = to[i] - tx, v = to[i + 1] - ty;
        spread += x * x + y * y;
        along += x * u + y * v;
        across += x * v - y * u;
    }
    // All source points practically coincide, so neither scale nor angle can be determined.
    if (!(spread > kSingularPivot))
        return std::nullopt;
    // Here a is scale times cosine and b is scale times sine of the best rotation about the
    // centroids. For a quarter turn, (1, 0) to (0, 1) adds 0 to `along` and 1 to `across`, giving
    // a = 0 and b = 1.
    const double a = along / spread, b = across / spread;
    double sum = 0;
    for (size_t i = 0; i < from.size(); i += 2) {
        const double x = from[i] - fx, y = from[i + 1] - fy;
        const double du = a * x - b * y + tx - to[i], dv = b * x + a * y + ty - to[i + 1];
        sum += du * du + dv * dv;
    }
    const double result = std::sqrt(sum / n);
    if (!std::isfinite(result))
        return std::nullopt;
    return result;
}

} // namespace FacePlanarity
