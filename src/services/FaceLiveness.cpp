#include "services/FaceLiveness.h"

#include "services/FaceBlink.h"
#include "services/FacePlanarity.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

// The mean of some of the shapes, point by point.
Points meanShape(const std::vector<Points> &shapes, const std::vector<size_t> &members)
{
    Points mean(shapes[members.front()].size(), 0);
    for (const size_t member : members) {
        for (size_t k = 0; k < mean.size(); ++k)
            mean[k] += shapes[member][k] / double(members.size());
    }
    return mean;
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
    // Too slow a pace hides what the head did between readings: a lively head then steps as
    // far as a swap of pictures does, and a closed-eyed picture comes and goes unread, so
    // neither continuity, the blink nor depth can be told.
    v.meanStep = span / double(samples.size() - 1);
    if (!(v.meanStep <= longestMeanStep)) {
        v.call = Call::undecided(QString::fromUtf8(kTooFewFrames));
        return v;
    }

    const Continuity c = continuity();
    v.largestStep = c.largestStep;
    v.jumps = c.jumps;
    v.gaps = c.gaps;
    v.closings = c.closings;
    v.glitches = c.glitches;

    // Motion and parallax within runs, glitches left out: nothing is measured across a gap.
    double motion = 0;
    int steps = 0;
    for (size_t i = 1, before = 0; i < samples.size(); ++i) {
        if (c.glitch[i])
            continue;
        if (c.runOf[i] == c.runOf[before]) {
            motion += FaceSignature::distance(samples[i].signature, samples[before].signature);
            ++steps;
        }
        before = i;
    }
    v.motion = steps > 0 ? motion / double(steps) : 0;

    bool open = false, closed = false;
    for (const Sample &s : samples) {
        if (s.signature.eyeAspect > blinkThreshold)
            open = true;
        else
            closed = true;
    }
    v.blinked = open && closed;

    for (size_t a = 0; a < samples.size(); ++a) {
        if (c.glitch[a])
            continue;
        for (size_t b = a + 1; b < samples.size() && c.runOf[b] == c.runOf[a]; ++b) {
            if (c.glitch[b])
                continue;
            v.parallax = std::max(v.parallax, FaceSignature::distance(samples[a].signature, samples[b].signature));
        }
    }

    if (c.jumps > 0 || c.closings > mostClosings) {
        v.call = Call::spoof(QString::fromUtf8(kNotOneFace));
        return v;
    }

    const Depth d = measureDepth(c);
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
    // Whatever fell in a gap went unseen: a spoof seen around it stands, a face is not guessed.
    if (c.gaps > 0) {
        v.call = Call::undecided(QString::fromUtf8(kGappy));
        return v;
    }
    v.call = (!v.blinked && v.motion < stillnessThreshold) ? Call::spoof(QString::fromUtf8(kTooStill)) : Call::live();
    return v;
}

namespace {

// The steps between the kept readings next to each other: each step's change of shape as a
// share of what a head can do in its time (0 where it could not be measured), and whether it
// is a gap, and each reading's nearest other (below). `apart` holds how far every two followed
// readings are beyond a plane mapping.
struct Steps
{
    std::vector<double> share;
    std::vector<bool> gap;
    std::vector<double> nearestElse;
};

struct JumpLine
{
    double overJitter;
    double floor;
    double perSecond;
    double longestStep;
};

// How near another kept reading, not a neighbour in time, comes to each: the landmarks' jitter
// where the face held one shape, more where it moved on.
std::vector<double> nearestElseOf(const std::vector<size_t> &kept, const std::vector<double> &apart, size_t n)
{
    const size_t m = kept.size();
    std::vector<double> nearestElse(m, std::numeric_limits<double>::infinity());
    for (size_t a = 0; a < m; ++a) {
        for (size_t b = 0; b < m; ++b) {
            if (b + 1 < a || b > a + 1)
                nearestElse[a] = std::min(nearestElse[a], apart[kept[a] * n + kept[b]]);
        }
    }
    return nearestElse;
}

Steps stepsOf(const std::vector<size_t> &kept, const std::vector<double> &apart, size_t n,
    const std::vector<double> &times, const JumpLine &line)
{
    const size_t m = kept.size();
    Steps steps {std::vector<double>(m, 0), std::vector<bool>(m, false), nearestElseOf(kept, apart, n)};
    const std::vector<double> &nearestElse = steps.nearestElse;
    for (size_t k = 1; k < m; ++k) {
        const double seconds = times[kept[k]] - times[kept[k - 1]];
        const double moved = apart[kept[k - 1] * n + kept[k]];
        if (!(seconds <= line.longestStep)) {
            steps.gap[k] = true;
        } else if (std::isfinite(moved)) {
            const double nearest = std::max(nearestElse[k - 1], nearestElse[k]);
            const double allowed = std::max(line.overJitter * (std::isfinite(nearest) ? nearest : 0), line.floor)
                + line.perSecond * std::max(seconds, 0.0);
            steps.share[k] = moved / allowed;
        }
    }
    return steps;
}

// The same steps judged on two readings either side, where the four are open-eyed and follow
// without a gap: how far the mean shape of the two before is from that of the two after,
// beyond a plane mapping, as a share of `overJitter` times how far the two on each side step
// between themselves (at least the look's median jitter and `floor`). A mean of two readings
// jitters less than one, so pictures of two like poses, each held for a few readings, stand out
// where one step of theirs hides in the jitter; a head moving on steps as far within each side.
std::vector<double> pairedSharesOf(const std::vector<size_t> &kept, const std::vector<double> &apart, size_t n,
    const std::vector<Points> &shapes, const std::vector<bool> &open, const Steps &steps, double overJitter,
    double floor)
{
    const size_t m = kept.size();
    std::vector<double> shares(m, 0);
    const double jitter = median(steps.nearestElse).value_or(0);
    const auto meanOf = [&](size_t a, size_t b) { return meanShape(shapes, {kept[a], kept[b]}); };
    for (size_t k = 2; k + 1 < m; ++k) {
        if (steps.gap[k - 1] || steps.gap[k] || steps.gap[k + 1]
            || !(open[kept[k - 2]] && open[kept[k - 1]] && open[kept[k]] && open[kept[k + 1]]))
            continue;
        const double within = (apart[kept[k - 2] * n + kept[k - 1]] + apart[kept[k] * n + kept[k + 1]]) / 2;
        const std::optional<double> across = FacePlanarity::residual(meanOf(k - 2, k - 1), meanOf(k, k + 1));
        if (!across || !std::isfinite(within))
            continue;
        shares[k] = *across / (overJitter * std::max({within, std::isfinite(jitter) ? jitter : 0, floor}));
    }
    return shares;
}

} // namespace

FaceLiveness::Continuity FaceLiveness::continuity() const
{
    Continuity c;
    c.runOf.assign(samples.size(), 0);
    c.glitch.assign(samples.size(), false);
    // The samples followed: those with a landmark frame of the first one's layout.
    std::vector<size_t> followed;
    std::vector<Points> shapes;
    std::vector<double> times;
    const FaceLandmarkFrame *layout = nullptr;
    for (size_t i = 0; i < samples.size(); ++i) {
        const std::optional<FaceLandmarkFrame> &frame = samples[i].landmarks;
        if (!frame)
            continue;
        if (!layout)
            layout = &*frame;
        if (frame->counts != layout->counts || frame->points.size() != layout->points.size())
            continue;
        Points steady = frame->steadyPoints();
        if (steady.empty())
            continue;
        followed.push_back(i);
        shapes.push_back(std::move(steady));
        times.push_back(samples[i].at);
    }
    const size_t n = shapes.size();
    // How far each shape is from every other beyond a plane mapping (one plain fit a pair:
    // the robust fit over every pair of a look cost 0.6 s in a debug build).
    std::vector<double> apart(n * n, 0);
    for (size_t a = 0; a < n; ++a) {
        for (size_t b = a + 1; b < n; ++b) {
            apart[a * n + b] = apart[b * n + a]
                = FacePlanarity::residual(shapes[a], shapes[b]).value_or(std::numeric_limits<double>::infinity());
        }
    }
    std::vector<bool> open(n);
    for (size_t k = 0; k < n; ++k)
        open[k] = samples[followed[k]].signature.eyeAspect > FaceBlink::kOpenAbove;
    const JumpLine line {jumpOverJitter, stepFloor, stepPerSecond, longestStep};
    std::vector<size_t> kept(n);
    for (size_t k = 0; k < n; ++k)
        kept[k] = k;
    Steps steps = stepsOf(kept, apart, n, times, line);
    // A glitch: one open-eyed reading that jumped away from a face that, without it, went on
    // continuously, the readings on either side within the line of each other (a mis-fit of
    // the landmarks, as dlib makes beside a blink). It is left out of the look, so it can
    // neither part nor join what else was shown; a picture swapped in for longer, or the
    // closed-eyed one, stays a jump.
    while (c.glitches < mostGlitches) {
        const auto jump = std::find_if(steps.share.begin(), steps.share.end(), [](double s) { return s > 1; });
        if (jump == steps.share.end())
            break;
        const size_t at = size_t(jump - steps.share.begin());
        bool left = false;
        for (const size_t candidate : {at - 1, at}) {
            if (candidate == 0 || candidate + 1 >= kept.size() || !open[kept[candidate]])
                continue;
            // Away from both neighbours, which are nearer each other: a spike, not a step on.
            const size_t before = kept[candidate - 1], self = kept[candidate], after = kept[candidate + 1];
            const double across = apart[before * n + after];
            if (!(std::min(apart[before * n + self], apart[self * n + after]) > across))
                continue;
            std::vector<size_t> without = kept;
            without.erase(without.begin() + std::ptrdiff_t(candidate));
            Steps later = stepsOf(without, apart, n, times, line);
            // The steps into, across and out of where it was: the one across plainly continuous.
            bool continuous = !later.gap[candidate] && later.share[candidate] <= glitchBridge;
            for (size_t k = std::max<size_t>(candidate, 2) - 1; k <= candidate + 1 && k < without.size(); ++k)
                continuous = continuous && !(later.share[k] > 1);
            if (!continuous)
                continue;
            c.glitch[followed[kept[candidate]]] = true;
            kept = std::move(without);
            steps = std::move(later);
            left = true;
            break;
        }
        if (!left)
            break;
        ++c.glitches;
    }
    const std::vector<double> paired
        = pairedSharesOf(kept, apart, n, shapes, open, steps, pairedJumpOverJitter, stepFloor);
    int run = 0;
    for (size_t k = 1; k < kept.size(); ++k) {
        if (steps.gap[k]) {
            ++c.gaps;
            ++run;
        } else {
            const double share = std::max(steps.share[k], paired[k]);
            c.largestStep = std::max(c.largestStep, share);
            if (share > 1) {
                ++c.jumps;
                ++run;
            }
        }
        for (size_t i = followed[kept[k - 1]] + 1; i <= followed[kept[k]]; ++i)
            c.runOf[i] = run;
    }
    for (size_t i = kept.empty() ? 0 : followed[kept.back()] + 1; i < samples.size(); ++i)
        c.runOf[i] = run;

    // The eyes: a real blink may close them between two readings, but not again and again.
    // Eyes that close again within sameBlink of the last closing flutter through one blink.
    bool wasOpen = false;
    double closedAt = -std::numeric_limits<double>::infinity();
    for (const Sample &s : samples) {
        const double aspect = s.signature.eyeAspect;
        if (aspect > FaceBlink::kOpenAbove) {
            wasOpen = true;
        } else if (aspect <= FaceBlink::kClosedAtOrBelow && wasOpen) {
            if (!(s.at - closedAt < sameBlink)) {
                ++c.closings;
                closedAt = s.at;
            }
            wasOpen = false;
        }
    }
    return c;
}

FaceLiveness::Depth FaceLiveness::measureDepth(const Continuity &c) const
{
    // The steady points of the open-eyed samples whose frames have the first one's layout,
    // with the run each belongs to.
    std::vector<Points> shapes;
    std::vector<int> runs;
    const FaceLandmarkFrame *layout = nullptr;
    for (size_t i = 0; i < samples.size(); ++i) {
        const Sample &s = samples[i];
        if (!s.landmarks || !(s.signature.eyeAspect > openEyesAbove) || c.glitch[i])
            continue;
        if (!layout)
            layout = &*s.landmarks;
        if (s.landmarks->counts != layout->counts || s.landmarks->points.size() != layout->points.size())
            continue;
        Points steady = s.landmarks->steadyPoints();
        if (!steady.empty()) {
            shapes.push_back(std::move(steady));
            runs.push_back(c.runOf[i]);
        }
    }
    Depth d;
    std::vector<double> jitter;
    std::vector<double> misfits;
    for (int run = runs.empty() ? 0 : runs.front(); !runs.empty() && run <= runs.back(); ++run) {
        std::vector<Points> inRun;
        for (size_t i = 0; i < shapes.size(); ++i) {
            if (runs[i] == run)
                inRun.push_back(shapes[i]);
        }
        if (inRun.size() < 2)
            continue;
        // What one reading's jitter alone leaves unexplained.
        for (size_t i = 0; i < inRun.size(); ++i) {
            const std::vector<size_t> two = nearest(inRun, i, 2);
            if (const auto r = FacePlanarity::robustResidual(inRun[i], inRun[two.back()]))
                jitter.push_back(*r);
        }
        if (inRun.size() < size_t(std::max(leastOpenSamples, 2)))
            continue;
        const size_t neighbours
            = std::clamp((inRun.size() + kNeighbourShare / 2) / kNeighbourShare, kLeastNeighbours, kMostNeighbours);
        std::vector<Points> averaged;
        for (size_t i = 0; i < inRun.size(); ++i)
            averaged.push_back(meanShape(inRun, nearest(inRun, i, neighbours)));
        for (size_t a = 0; a < averaged.size(); ++a) {
            for (size_t b = a + 1; b < averaged.size(); ++b) {
                const std::optional<double> moved = FacePlanarity::similarityResidual(averaged[a], averaged[b]);
                if (!moved || *moved < parallaxGate)
                    continue;
                if (const auto r = FacePlanarity::robustResidual(averaged[a], averaged[b]))
                    misfits.push_back(*r);
            }
        }
    }
    d.floor = median(jitter).value_or(0);
    if (misfits.size() >= size_t(std::max(leastPairs, 1)))
        d.depth = median(misfits);
    return d;
}
