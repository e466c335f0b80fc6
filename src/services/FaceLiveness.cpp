#include "services/FaceLiveness.h"

#include "services/FacePlanarity.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kLeastSamples = 5;
constexpr double kLeastSpanOfWindow = 0.6;
// Each open-eyed frame is averaged with its nearest frames in shape, a fifth of them, 3 to 9.
constexpr size_t kNeighbourShare = 5;
constexpr size_t kLeastNeighbours = 3;
constexpr size_t kMostNeighbours = 9;

using Points = std::vector<double>;

double meanSquareDistance(const Points &a, const Points &b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return sum;
}

// The sample's nearest samples in shape, itself first, `count` in all (ties in order).
std::vector<size_t> nearest(const std::vector<Points> &shapes, size_t sample, size_t count)
{
    std::vector<size_t> order(shapes.size());
    std::vector<double> distance(shapes.size());
    for (size_t i = 0; i < shapes.size(); ++i) {
        order[i] = i;
        distance[i] = i == sample ? -1 : meanSquareDistance(shapes[sample], shapes[i]);
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return distance[a] < distance[b]; });
    order.resize(std::min(count, order.size()));
    return order;
}

std::optional<double> median(std::vector<double> values)
{
    if (values.empty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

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

    for (size_t a = 0; a < samples.size(); ++a) {
        for (size_t b = a + 1; b < samples.size(); ++b)
            v.parallax = std::max(v.parallax, FaceSignature::distance(samples[a].signature, samples[b].signature));
    }

    const Depth d = measureDepth();
    v.noiseFloor = d.floor;
    if (d.depth) {
        v.depth = *d.depth;
        v.solidity = *d.depth / flatCeiling;
        v.depthMeasured = true;
        v.depthConfirmed = v.solidity >= solidityThreshold;
        if (!(*d.depth > flatCeiling)) {
            v.call = Call::spoof(QString::fromUtf8(kFlat));
            return v;
        }
    }
    v.call = (!v.blinked && v.motion < stillnessThreshold) ? Call::spoof(QString::fromUtf8(kTooStill)) : Call::live();
    return v;
}

FaceLiveness::Depth FaceLiveness::measureDepth() const
{
    // The steady points of the open-eyed samples whose frames have the first one's layout.
    std::vector<Points> shapes;
    const FaceLandmarkFrame *layout = nullptr;
    for (const Sample &s : samples) {
        if (!s.landmarks || !(s.signature.eyeAspect > openEyesAbove))
            continue;
        if (!layout)
            layout = &*s.landmarks;
        if (s.landmarks->counts != layout->counts || s.landmarks->points.size() != layout->points.size())
            continue;
        Points steady = s.landmarks->steadyPoints();
        if (!steady.empty())
            shapes.push_back(std::move(steady));
    }
    Depth d;
    if (shapes.size() < 2)
        return d;

    // What one reading's jitter alone leaves unexplained.
    std::vector<double> jitter;
    for (size_t i = 0; i < shapes.size(); ++i) {
        const std::vector<size_t> two = nearest(shapes, i, 2);
        if (const auto r = FacePlanarity::robustResidual(shapes[i], shapes[two.back()]))
            jitter.push_back(*r);
    }
    d.floor = median(jitter).value_or(0);
    if (shapes.size() < size_t(std::max(leastOpenSamples, 2)))
        return d;

    const size_t neighbours
        = std::clamp((shapes.size() + kNeighbourShare / 2) / kNeighbourShare, kLeastNeighbours, kMostNeighbours);
    std::vector<Points> averaged;
    for (size_t i = 0; i < shapes.size(); ++i) {
        Points mean(shapes[i].size(), 0);
        const std::vector<size_t> group = nearest(shapes, i, neighbours);
        for (size_t member : group) {
            for (size_t c = 0; c < mean.size(); ++c)
                mean[c] += shapes[member][c] / double(group.size());
        }
        averaged.push_back(std::move(mean));
    }

    std::vector<double> misfits;
    for (size_t a = 0; a < averaged.size(); ++a) {
        for (size_t b = a + 1; b < averaged.size(); ++b) {
            const std::optional<double> moved = FacePlanarity::similarityResidual(averaged[a], averaged[b]);
            if (!moved || *moved < parallaxGate)
                continue;
            if (const auto r = FacePlanarity::robustResidual(averaged[a], averaged[b]))
                misfits.push_back(*r);
        }
    }
    if (misfits.size() >= size_t(std::max(leastPairs, 1)))
        d.depth = median(misfits);
    return d;
}
