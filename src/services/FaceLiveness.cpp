#include "services/FaceLiveness.h"

#include "services/FacePlanarity.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kLeastSamples = 5;
constexpr double kLeastSpanOfWindow = 0.6;
constexpr size_t kPairsPerMedian = 3;

struct Pair
{
    size_t a;
    size_t b;
    double distance;
};

} // namespace

void FaceLiveness::add(const FaceSignature &signature, const std::optional<FaceLandmarkFrame> &landmarks, double at)
{
    samples.push_back({signature, landmarks, at});
    const double cutOff = at - window;
    std::erase_if(samples, [&](const Sample &s) { return s.at < cutOff; });
}

FaceLiveness::Verdict FaceLiveness::verdict() const
{
    Verdict v;
    if (samples.size() < kLeastSamples)
        return v;
    const double span = samples.back().at - samples.front().at;
    if (span < kLeastSpanOfWindow * window)
        return v;

    double motion = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        motion += FaceSignature::distance(samples[i].signature, samples[i - 1].signature);
    v.motion = motion / double(samples.size() - 1);

    bool open = false, closed = false;
    for (const Sample &s : samples) {
        if (s.signature.eyeAspect > blinkThreshold)
            open = true;
        else
            closed = true;
    }
    v.blinked = open && closed;

    const Depth d = measureDepth();
    v.parallax = d.parallax;
    v.noiseFloor = d.floor;
    if (d.depth) {
        v.depth = *d.depth;
        v.solidity = *d.depth < absoluteFlatness ? 0 : *d.depth / std::max(d.floor, absoluteFlatness);
        if (d.parallax >= parallaxGate) {
            v.depthMeasured = true;
            v.depthConfirmed = v.solidity >= solidityThreshold;
            if (!(v.solidity > flatCeiling)) {
                v.call = Call::spoof(QString::fromUtf8(kFlat));
                return v;
            }
        }
    }
    v.call = (!v.blinked && v.motion < stillnessThreshold) ? Call::spoof(QString::fromUtf8(kTooStill)) : Call::live();
    return v;
}

FaceLiveness::Depth FaceLiveness::measureDepth() const
{
    std::vector<Pair> pairs;
    for (size_t a = 0; a < samples.size(); ++a) {
        for (size_t b = a + 1; b < samples.size(); ++b)
            pairs.push_back({a, b, FaceSignature::distance(samples[a].signature, samples[b].signature)});
    }
    if (pairs.empty())
        return {};
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair &x, const Pair &y) { return x.distance > y.distance; });

    const auto medianResidual = [this](auto first, auto last) -> std::optional<double> {
        std::vector<double> residuals;
        for (auto it = first; it != last; ++it) {
            const Sample &earlier = samples[it->a];
            const Sample &later = samples[it->b];
            if (!earlier.landmarks || !later.landmarks || earlier.landmarks->counts != later.landmarks->counts
                || earlier.landmarks->points.size() != later.landmarks->points.size())
                continue;
            if (const auto r = FacePlanarity::residual(earlier.landmarks->points, later.landmarks->points))
                residuals.push_back(*r);
        }
        if (residuals.empty())
            return std::nullopt;
        std::sort(residuals.begin(), residuals.end());
        return residuals[residuals.size() / 2];
    };

    const size_t run = std::min(kPairsPerMedian, pairs.size());
    Depth d;
    d.parallax = pairs.front().distance;
    d.depth = medianResidual(pairs.begin(), pairs.begin() + run);
    d.floor = medianResidual(pairs.end() - run, pairs.end()).value_or(0);
    return d;
}
