// A complete set of face landmarks (normalised face-box points, y upwards) and ways to move it,
// for the tests of the face signature, landmark frames, liveness and match.
#pragma once

#include "services/FaceSignature.h"

#include <cmath>
#include <functional>
#include <numbers>

namespace FaceFixtures {

inline FaceSignature::Points ellipse(double cx, double cy, double rx, double ry, int count)
{
    FaceSignature::Points points;
    for (int i = 0; i < count; ++i) {
        const double a = 2 * std::numbers::pi * i / count;
        points.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return points;
}

inline FaceSignature::Points line(FacePoint from, FacePoint to, int count)
{
    FaceSignature::Points points;
    for (int i = 0; i < count; ++i) {
        const double f = double(i) / (count - 1);
        points.push_back({from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
    }
    return points;
}

// Eyes 0.4 apart with an aspect of 1/3, every region present.
inline FaceSignature::Landmarks face()
{
    FaceSignature::Landmarks l;
    l.leftEye = ellipse(0.3, 0.62, 0.06, 0.02, 8);
    l.rightEye = ellipse(0.7, 0.62, 0.06, 0.02, 8);
    l.leftEyebrow = line({0.2, 0.72}, {0.4, 0.75}, 5);
    l.rightEyebrow = line({0.6, 0.75}, {0.8, 0.72}, 5);
    l.nose = FaceSignature::Points {
        {0.47, 0.55}, {0.45, 0.42}, {0.47, 0.38}, {0.5, 0.37}, {0.53, 0.38}, {0.55, 0.42}, {0.53, 0.55}};
    l.noseCrest = line({0.5, 0.6}, {0.5, 0.4}, 4);
    l.outerLips = ellipse(0.5, 0.22, 0.12, 0.05, 12);
    FaceSignature::Points contour;
    for (int i = 0; i <= 16; ++i) {
        const double a = std::numbers::pi * (1 + double(i) / 16);
        contour.push_back({0.5 + 0.45 * std::cos(a), 0.55 + 0.5 * std::sin(a)});
    }
    l.faceContour = contour;
    return l;
}

// Every point of every region through the mapping.
inline FaceSignature::Landmarks moved(FaceSignature::Landmarks l, const std::function<FacePoint(FacePoint)> &map)
{
    for (std::optional<FaceSignature::Points> *region : {&l.leftEye, &l.rightEye, &l.leftEyebrow, &l.rightEyebrow,
             &l.nose, &l.noseCrest, &l.outerLips, &l.faceContour}) {
        if (*region) {
            for (FacePoint &p : **region)
                p = map(p);
        }
    }
    return l;
}

inline FaceSignature::Landmarks rolled(const FaceSignature::Landmarks &l, double radians, FacePoint about = {0.5, 0.5})
{
    return moved(l, [&](FacePoint p) {
        const double x = p.x - about.x, y = p.y - about.y;
        return FacePoint {about.x + x * std::cos(radians) - y * std::sin(radians),
            about.y + x * std::sin(radians) + y * std::cos(radians)};
    });
}

// A signature whose every point is moved by dx: at distance |dx| from the original.
inline FaceSignature shifted(FaceSignature s, double dx)
{
    for (size_t i = 0; i < s.features.size(); i += 2)
        s.features[i] += dx;
    return s;
}

} // namespace FaceFixtures
