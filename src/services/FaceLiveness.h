// Whether one short camera sequence showed a live face: frame-to-frame motion, a blink, and a
// depth test. A flat picture, however it is held or turned, moves its points by one plane
// projective mapping (a homography) from frame to frame; a head turning does not. The test
// fits that mapping between frames with open eyes (so a blink, or a second picture swapped in
// to fake one, moves nothing it judges), on the points a face cannot move by itself (brows,
// nose, outline, eye corners), each frame first averaged with its nearest frames in shape
// because single landmark readings jitter by a few hundredths of the eye distance.
#pragma once

#include "services/FaceLandmarkFrame.h"
#include "services/FaceSignature.h"

#include <QString>
#include <optional>
#include <vector>

struct FaceLiveness
{
    struct Sample
    {
        FaceSignature signature;
        std::optional<FaceLandmarkFrame> landmarks;
        // Seconds on one clock (callers use ReferenceDate seconds, which keep the 0.1 ms
        // steps that tell a sequence's readings apart).
        double at = 0;
    };

    struct Call
    {
        enum class Kind { spoof, live, undecided };
        Kind kind = Kind::undecided;
        QString reason; // spoof only

        static Call spoof(const QString &reason) { return {Kind::spoof, reason}; }
        static Call live() { return {Kind::live, {}}; }
        static Call undecided() { return {Kind::undecided, {}}; }
        bool operator==(const Call &) const = default;
    };

    static constexpr auto kTooStill = "too still to be a real face";
    static constexpr auto kFlat = "flat: a photograph or a screen, not a face";

    // Distances below are in eye distances (the landmark frame's unit), so relative to the
    // face's size.
    struct Verdict
    {
        Call call;
        double motion = 0; // mean shape change between consecutive samples
        bool blinked = false;
        double depth = 0; // median plane-fit misfit of the pairs that moved enough; 0 when unmeasured
        double parallax = 0; // largest shape change between any two samples
        double noiseFloor = 0; // median plane-fit misfit of each open-eyed sample and its nearest one
        double solidity = 0; // depth over flatCeiling; 0 when unmeasured
        bool depthMeasured = false;
        bool depthConfirmed = false;

        bool operator==(const Verdict &) const = default;
    };

    // Seconds; samples must span 0.6 of it.
    double window = 2.5;
    double stillnessThreshold = 0.0016;
    // Eye aspect at or below it counts as closed.
    double blinkThreshold = 0.14;
    // Above it the eyes count as open for the depth test.
    double openEyesAbove = 0.28;
    // Open-eyed samples with a landmark frame needed to judge depth.
    int leastOpenSamples = 12;
    // Change of shape beyond a similarity, between two averaged samples, for their pair to count.
    double parallaxGate = 0.06;
    // Pairs that moved enough needed to judge depth.
    int leastPairs = 3;
    // Depth at or below it is flat (the most any picture gave, with a margin).
    double flatCeiling = 0.030;
    // Solidity at or above it confirms depth.
    double solidityThreshold = 1.2;
    std::vector<Sample> samples;

    // Appends, then drops samples older than this one's time minus the window.
    void add(const FaceSignature &signature, const std::optional<FaceLandmarkFrame> &landmarks, double at);
    Verdict verdict() const;

private:
    struct Depth
    {
        std::optional<double> depth;
        double floor = 0;
    };
    Depth measureDepth() const;
};
