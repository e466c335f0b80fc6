// Whether one short camera sequence showed a live face: frame-to-frame motion, a blink, and a
// depth test that compares how well plane mappings fit the most and the least different frames.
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

    struct Verdict
    {
        Call call;
        double motion = 0; // mean shape change between consecutive samples
        bool blinked = false;
        double depth = 0; // median plane-fit residual of the most different pairs
        double parallax = 0; // largest shape change between any two samples
        double noiseFloor = 0; // median plane-fit residual of the least different pairs
        double solidity = 0; // depth over the noise floor
        bool depthMeasured = false;
        bool depthConfirmed = false;

        bool operator==(const Verdict &) const = default;
    };

    // Seconds; samples must span 0.6 of it.
    double window = 2.5;
    double stillnessThreshold = 0.0016;
    // Eye aspect at or below it counts as closed.
    double blinkThreshold = 0.14;
    double parallaxGate = 0.017;
    double solidityThreshold = 2.0;
    double flatCeiling = 1.35;
    // Least depth residual that counts; also the least divisor of the solidity.
    double absoluteFlatness = 0.0004;
    std::vector<Sample> samples;

    // Appends, then drops samples older than this one's time minus the window.
    void add(const FaceSignature &signature, const std::optional<FaceLandmarkFrame> &landmarks, double at);
    Verdict verdict() const;

private:
    struct Depth
    {
        double parallax = 0;
        std::optional<double> depth;
        double floor = 0;
    };
    Depth measureDepth() const;
};
