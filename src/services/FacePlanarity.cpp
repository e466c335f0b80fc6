#include "services/FacePlanarity.h"

#include <cmath>
#include <utility>

namespace FacePlanarity {

namespace {

constexpr size_t kLeastNumbers = 16; // 8 points
constexpr double kSingularPivot = 1e-12;
constexpr double kLeastWeight = 0.000001;

} // namespace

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
        if (!std::isfinite(x[row]))
            return std::nullopt;
    }
    return x;
}

std::optional<double> residual(const std::vector<double> &from, const std::vector<double> &to)
{
    if (from.size() != to.size() || from.size() % 2 != 0 || from.size() < kLeastNumbers)
        return std::nullopt;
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
        const double x = from[i], y = from[i + 1], u = to[i], v = to[i + 1];
        addEquation({x, y, 1, 0, 0, 0, -x * u, -y * u}, u);
        addEquation({0, 0, 0, x, y, 1, -x * v, -y * v}, v);
    }
    const std::optional<std::array<double, 8>> h = solve(normal, rhs);
    if (!h)
        return std::nullopt;
    double sum = 0;
    for (size_t i = 0; i < from.size(); i += 2) {
        const double x = from[i], y = from[i + 1];
        const double w = (*h)[6] * x + (*h)[7] * y + 1;
        if (!(std::fabs(w) > kLeastWeight))
            return std::nullopt;
        const double pu = ((*h)[0] * x + (*h)[1] * y + (*h)[2]) / w;
        const double pv = ((*h)[3] * x + (*h)[4] * y + (*h)[5]) / w;
        sum += (pu - to[i]) * (pu - to[i]) + (pv - to[i + 1]) * (pv - to[i + 1]);
    }
    const double result = std::sqrt(sum / double(from.size() / 2));
    if (!std::isfinite(result))
        return std::nullopt;
    return result;
}

} // namespace FacePlanarity
