/*
 * Evaluates a damped spring in closed form, so a position or velocity at a given time needs no
 * earlier samples. The public methods shift between progress from 0 to 1 and the displacement from
 * the target that the solver uses. They answer for a response of zero or less themselves, because
 * the solver divides by it.
 */
#include "core/Spring.h"

#include <cmath>
#include <numbers>

namespace {

// Displacement y = x - 1 from the target, with y(0) = -1 and y'(0) = v0.
struct Motion
{
    double y;
    double dy;
};

// Each branch picks its constants so that y(0) = -1 and y'(0) = v0. The response must be above
// zero.
Motion solve(const Spring &spring, double t, double v0)
{
    const double w0 = 2 * std::numbers::pi / spring.response;
    const double zeta = spring.dampingFraction;
    const double a = -1.0;
    if (zeta < 1.0) {
        const double wd = w0 * std::sqrt(1 - zeta * zeta);
        const double b = (v0 + zeta * w0 * a) / wd;
        const double decay = std::exp(-zeta * w0 * t);
        const double c = std::cos(wd * t), s = std::sin(wd * t);
        const double y = decay * (a * c + b * s);
        const double dy = decay * ((-zeta * w0) * (a * c + b * s) + (-a * wd * s + b * wd * c));
        return { y, dy };
    }
    // Critical damping needs its own formula: here wd and r2 - r1 would both be zero, and the
    // other two branches divide by them.
    if (zeta == 1.0) {
        const double b = v0 + w0 * a;
        const double decay = std::exp(-w0 * t);
        return { (a + b * t) * decay, (b - w0 * (a + b * t)) * decay };
    }
    const double root = std::sqrt(zeta * zeta - 1);
    const double r1 = -w0 * (zeta - root), r2 = -w0 * (zeta + root);
    // Follows from c1 + c2 = a and r1 * c1 + r2 * c2 = v0.
    const double c2 = (v0 - r1 * a) / (r2 - r1);
    const double c1 = a - c2;
    return { c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t), c1 * r1 * std::exp(r1 * t) + c2 * r2 * std::exp(r2 * t) };
}

} // namespace

double Spring::stiffness() const
{
    const double w0 = 2 * std::numbers::pi / response;
    return w0 * w0;
}

double Spring::damping() const
{
    return 4 * std::numbers::pi * dampingFraction / response;
}

double Spring::value(double seconds, double initialVelocity) const
{
    // A spring without a positive response counts as already arrived: progress 1, velocity 0,
    // settling time 0.
    if (response <= 0)
        return 1.0;
    return 1.0 + solve(*this, seconds, initialVelocity).y;
}

double Spring::velocity(double seconds, double initialVelocity) const
{
    if (response <= 0)
        return 0.0;
    return solve(*this, seconds, initialVelocity).dy;
}

double Spring::settlingSeconds(double epsilon) const
{
    if (response <= 0)
        return 0.0;
    // Step forward in 1/120 s until the motion stays settled for a quarter period.
    const double step = 1.0 / 120.0;
    double settledSince = -1;
    for (double t = 0; t < 30.0; t += step) {
        const Motion m = solve(*this, t, 0);
        // Both limits are needed, since an under-damped spring crosses its target while still
        // moving fast.
        const bool settled = std::abs(m.y) < epsilon && std::abs(m.dy) < epsilon * 10;
        if (!settled)
            settledSince = -1;
        else if (settledSince < 0)
            settledSince = t;
        // Returns the start of the calm stretch, not its end. With the default response of 0.55
        // the stretch must last 0.1375 s.
        if (settledSince >= 0 && t - settledSince >= response / 4)
            return settledSince;
    }
    return 30.0;
}
