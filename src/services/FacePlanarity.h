// How far one landmark shape is from a plane projective mapping (homography) of another: a
// photograph moved before the camera follows one almost exactly, a turning head does not.
#pragma once

#include <array>
#include <optional>
#include <vector>

namespace FacePlanarity {

// Root-mean-square misfit of the least-squares homography from one point list (x, y pairs)
// to the other; nothing for fewer than 8 points, lists of unequal or odd length, a singular
// fit or a degenerate mapping.
std::optional<double> residual(const std::vector<double> &from, const std::vector<double> &to);

// Gaussian elimination with partial pivoting of an 8 × 8 system (row by row); nothing when singular.
std::optional<std::array<double, 8>> solve(std::array<double, 64> matrix, std::array<double, 8> rhs);

} // namespace FacePlanarity
