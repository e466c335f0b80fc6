// A complete set of face landmarks (normalised face-box points, y upwards) and ways to move it,
// for the tests of the face signature, landmark frames, liveness and match.
#pragma once

#include "services/FaceSignature.h"

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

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

// A plane projective mapping of the face (a picture held before the camera): x and y scaled
// and sheared, then divided by px·x + py·y + 1.
inline FaceSignature::Landmarks pictured(
    const FaceSignature::Landmarks &l, double sx, double shear, double sy, double px, double py)
{
    return moved(l, [&](FacePoint p) {
        const double w = px * (p.x - 0.5) + py * (p.y - 0.5) + 1;
        return FacePoint {0.5 + (sx * (p.x - 0.5) + shear * (p.y - 0.5)) / w, 0.5 + sy * (p.y - 0.5) / w};
    });
}

// A picture of the face turned back and forth about both axes, `count` frames.
inline std::vector<FaceSignature::Landmarks> pictureTilted(int count, double amount = 1)
{
    std::vector<FaceSignature::Landmarks> frames;
    for (int i = 0; i < count; ++i) {
        const double t = 2 * std::numbers::pi * i / count;
        frames.push_back(pictured(face(), 1 + 0.05 * amount * std::sin(t), 0.03 * amount * std::cos(t), 1,
            0.6 * amount * std::sin(t), 0.4 * amount * std::cos(2 * t)));
    }
    return frames;
}

// The face as a head: the nose stands out, the outline lies back. Turned by `yaw` and `pitch`
// (radians) about its middle and seen in perspective from three face widths.
inline FaceSignature::Landmarks turned(const FaceSignature::Landmarks &l, double yaw, double pitch)
{
    const auto head = [&](const std::optional<FaceSignature::Points> &region, double depth) {
        FaceSignature::Points out;
        for (const FacePoint &p : *region) {
            const double x = p.x - 0.5, y = p.y - 0.5;
            const double x1 = x * std::cos(yaw) + depth * std::sin(yaw);
            const double z1 = -x * std::sin(yaw) + depth * std::cos(yaw);
            const double y2 = y * std::cos(pitch) + z1 * std::sin(pitch);
            const double z2 = -y * std::sin(pitch) + z1 * std::cos(pitch);
            const double scale = 3 / (3 + z2);
            out.push_back({0.5 + x1 * scale, 0.5 + y2 * scale});
        }
        return out;
    };
    FaceSignature::Landmarks t = l;
    t.leftEye = head(l.leftEye, 0);
    t.rightEye = head(l.rightEye, 0);
    t.leftEyebrow = head(l.leftEyebrow, -0.02);
    t.rightEyebrow = head(l.rightEyebrow, -0.02);
    t.nose = head(l.nose, -0.2);
    t.noseCrest = head(l.noseCrest, -0.12);
    t.outerLips = head(l.outerLips, -0.08);
    t.faceContour = head(l.faceContour, 0.3);
    return t;
}

// The head turning left and right and nodding a little, `count` frames.
inline std::vector<FaceSignature::Landmarks> headTurning(int count, double amount = 1)
{
    std::vector<FaceSignature::Landmarks> frames;
    for (int i = 0; i < count; ++i) {
        const double t = 2 * std::numbers::pi * i / count;
        frames.push_back(turned(face(), 0.4 * amount * std::sin(t), 0.15 * amount * std::cos(t)));
    }
    return frames;
}

// A signature whose every point is moved by dx: at distance |dx| from the original.
inline FaceSignature shifted(FaceSignature s, double dx)
{
    for (size_t i = 0; i < s.features.size(); i += 2)
        s.features[i] += dx;
    return s;
}

} // namespace FaceFixtures
