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

// The same fit made robust: refitted on the three quarters of the points it explains best,
// three times over, and measured on those. A few points that slid along the face's outline or
// that a blink moved cannot make a flat picture look solid. Nothing as for residual().
std::optional<double> robustResidual(const std::vector<double> &from, const std::vector<double> &to);

// Root-mean-square misfit of the least-squares similarity (shift, turn and scale) from one
// point list to the other: how much the shape changed at all, beyond moving as a whole.
// Nothing for fewer than 8 points, lists of unequal or odd length, or coinciding points.
std::optional<double> similarityResidual(const std::vector<double> &from, const std::vector<double> &to);

// Gaussian elimination with partial pivoting of an 8 × 8 system (row by row); nothing when singular.
std::optional<std::array<double, 8>> solve(std::array<double, 64> matrix, std::array<double, 8> rhs);

} // namespace FacePlanarity
