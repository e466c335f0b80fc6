// A spring given as (response, damping fraction), solved as a damped harmonic oscillator
// of unit mass: stiffness (2π / response)², damping 4π · fraction / response.
#pragma once

struct Spring
{
    double response = 0.55; // seconds per undamped oscillation
    double dampingFraction = 0.825; // 1 = critically damped

    double stiffness() const;
    double damping() const;

    // Progress of a move from 0 to 1 after `seconds`, starting with `initialVelocity`
    // (in move lengths per second). Overshoots above 1 when under-damped.
    double value(double seconds, double initialVelocity = 0) const;
    double velocity(double seconds, double initialVelocity = 0) const;
    // Time after which the move stays within `epsilon` of its end, at rest.
    double settlingSeconds(double epsilon = 0.001) const;

    bool operator==(const Spring &) const = default;
};
