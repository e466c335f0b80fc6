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

// Continuity works in three index spaces, named so throughout:
// - i, a sample's place in `samples` (every reading with a signature);
// - f, a followed reading's place in `Followed` (the samples with a landmark frame of the first
//   one's layout and steady points, in the same order);
// - k, a place in `kept`, the followed readings not left out as glitches, in time order; kept[k]
//   is an f.
// Every step below maps back to i only through Followed::sample.
struct Followed
{
    std::vector<size_t> sample; // f -> i
    std::vector<Points> shapes; // the steady points
    std::vector<double> times;
    std::vector<bool> open; // the eyes read open
    // How far every two followed readings are beyond a plane mapping (one plain fit a pair:
    // the robust fit over every pair of a look cost 0.6 s in a debug build); infinite where the
    // fit fails.
    std::vector<double> distances;

    size_t size() const { return shapes.size(); }
    double apart(size_t f, size_t g) const { return distances[f * size() + g]; }
};

Followed followedOf(const std::vector<FaceLiveness::Sample> &samples)
{
    Followed followed;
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
        followed.sample.push_back(i);
        followed.shapes.push_back(std::move(steady));
        followed.times.push_back(samples[i].at);
        followed.open.push_back(samples[i].signature.eyeAspect > FaceBlink::kOpenAbove);
    }
    const size_t n = followed.size();
    followed.distances.assign(n * n, 0);
    for (size_t f = 0; f < n; ++f) {
        for (size_t g = f + 1; g < n; ++g) {
            followed.distances[f * n + g] = followed.distances[g * n + f]
                = FacePlanarity::residual(followed.shapes[f], followed.shapes[g])
                      .value_or(std::numeric_limits<double>::infinity());
        }
    }
    return followed;
}

struct JumpLine
{
    double overJitter;
    double floor;
    double perSecond;
    double longestStep;
};

// The steps between kept readings next to each other, by the later one's k (entry 0 unused):
// each step's change of shape as a share of what a head can do in its time (0 where it could
// not be measured), whether it is a gap, and each kept reading's nearest other (below).
struct Steps
{
    std::vector<double> share;
    std::vector<bool> gap;
    std::vector<double> nearestElse;
};

// How near another kept reading, not a neighbour in time, comes to each: the landmarks' jitter
// where the face held one shape, more where it moved on.
std::vector<double> nearestElseOf(const Followed &followed, const std::vector<size_t> &kept)
{
    const size_t m = kept.size();
    std::vector<double> nearestElse(m, std::numeric_limits<double>::infinity());
    for (size_t a = 0; a < m; ++a) {
        for (size_t b = 0; b < m; ++b) {
            if (b + 1 < a || b > a + 1)
                nearestElse[a] = std::min(nearestElse[a], followed.apart(kept[a], kept[b]));
        }
    }
    return nearestElse;
}

Steps stepsOf(const Followed &followed, const std::vector<size_t> &kept, const JumpLine &line)
{
    const size_t m = kept.size();
    Steps steps {std::vector<double>(m, 0), std::vector<bool>(m, false), nearestElseOf(followed, kept)};
    const std::vector<double> &nearestElse = steps.nearestElse;
    for (size_t k = 1; k < m; ++k) {
        const double seconds = followed.times[kept[k]] - followed.times[kept[k - 1]];
        const double moved = followed.apart(kept[k - 1], kept[k]);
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

// The followed readings left after the glitches, and their steps.
struct Kept
{
    std::vector<size_t> kept; // k -> f
    Steps steps;
    int glitches = 0;
};

// Whether the kept reading at k is a glitch: open-eyed, inside the look, further from both its
// neighbours than they are from each other (a spike, not a step on), and, left out, its
// neighbours step well within the line (at most `bridge` of it) and the steps around stay
// within it. Returns the steps without it when so.
std::optional<Steps> withoutGlitch(
    const Followed &followed, const std::vector<size_t> &kept, size_t k, const JumpLine &line, double bridge)
{
    if (k == 0 || k + 1 >= kept.size() || !followed.open[kept[k]])
        return std::nullopt;
    const size_t before = kept[k - 1], self = kept[k], after = kept[k + 1];
    if (!(std::min(followed.apart(before, self), followed.apart(self, after)) > followed.apart(before, after)))
        return std::nullopt;
    std::vector<size_t> without = kept;
    without.erase(without.begin() + std::ptrdiff_t(k));
    Steps later = stepsOf(followed, without, line);
    // The steps into, across and out of where it was: the one across plainly continuous.
    bool continuous = !later.gap[k] && later.share[k] <= bridge;
    for (size_t j = std::max<size_t>(k, 2) - 1; j <= k + 1 && j < without.size(); ++j)
        continuous = continuous && !(later.share[j] > 1);
    return continuous ? std::optional<Steps>(std::move(later)) : std::nullopt;
}

// Step 1. A glitch: one open-eyed reading that jumped away from a face that, without it, went
// on continuously (a mis-fit of the landmarks, as dlib makes beside a blink). It is left out of
// the look, so it can neither part nor join what else was shown; a picture swapped in for
// longer, or the closed-eyed one, stays a jump. Invariant: at most `most` are left out, each
// at the first jump left, on one side of it or the other, and never the first or last reading.
Kept leaveOutGlitches(const Followed &followed, const JumpLine &line, int most, double bridge)
{
    Kept result;
    result.kept.resize(followed.size());
    for (size_t f = 0; f < followed.size(); ++f)
        result.kept[f] = f;
    result.steps = stepsOf(followed, result.kept, line);
    while (result.glitches < most) {
        const std::vector<double> &share = result.steps.share;
        const auto jump = std::find_if(share.begin(), share.end(), [](double s) { return s > 1; });
        if (jump == share.end())
            return result;
        const size_t at = size_t(jump - share.begin());
        bool left = false;
        for (const size_t k : {at - 1, at}) {
            if (std::optional<Steps> later = withoutGlitch(followed, result.kept, k, line, bridge)) {
                result.kept.erase(result.kept.begin() + std::ptrdiff_t(k));
                result.steps = std::move(*later);
                left = true;
                break;
            }
        }
        if (!left)
            return result;
        ++result.glitches;
    }
    return result;
}

// The same steps judged on two readings either side, where the four are open-eyed and follow
// without a gap: how far the mean shape of the two before is from that of the two after,
// beyond a plane mapping, as a share of `overJitter` times how far the two on each side step
// between themselves (at least the look's median jitter and `floor`). A mean of two readings
// jitters less than one, so pictures of two like poses, each held for a few readings, stand out
// where one step of theirs hides in the jitter; a head moving on steps as far within each side.
std::vector<double> pairedSharesOf(const Followed &followed, const Kept &kept, double overJitter, double floor)
{
    const std::vector<size_t> &f = kept.kept;
    const Steps &steps = kept.steps;
    const size_t m = f.size();
    std::vector<double> shares(m, 0);
    const double jitter = median(steps.nearestElse).value_or(0);
    const auto meanOf = [&](size_t a, size_t b) { return meanShape(followed.shapes, {f[a], f[b]}); };
    for (size_t k = 2; k + 1 < m; ++k) {
        if (steps.gap[k - 1] || steps.gap[k] || steps.gap[k + 1]
            || !(followed.open[f[k - 2]] && followed.open[f[k - 1]] && followed.open[f[k]] && followed.open[f[k + 1]]))
            continue;
        const double within = (followed.apart(f[k - 2], f[k - 1]) + followed.apart(f[k], f[k + 1])) / 2;
        const std::optional<double> across = FacePlanarity::residual(meanOf(k - 2, k - 1), meanOf(k, k + 1));
        if (!across || !std::isfinite(within))
            continue;
        shares[k] = *across / (overJitter * std::max({within, std::isfinite(jitter) ? jitter : 0, floor}));
    }
    return shares;
}

// Step 3. The eyes: a real blink may close them between two readings, but not again and again.
// Eyes that close again within `sameBlink` of the last closing flutter through one blink.
// Counted over every sample, glitches and readings without landmarks included.
int closingsOf(const std::vector<FaceLiveness::Sample> &samples, double sameBlink)
{
    int closings = 0;
    bool wasOpen = false;
    double closedAt = -std::numeric_limits<double>::infinity();
    for (const FaceLiveness::Sample &s : samples) {
        const double aspect = s.signature.eyeAspect;
        if (aspect > FaceBlink::kOpenAbove) {
            wasOpen = true;
        } else if (aspect <= FaceBlink::kClosedAtOrBelow && wasOpen) {
            if (!(s.at - closedAt < sameBlink)) {
                ++closings;
                closedAt = s.at;
            }
            wasOpen = false;
        }
    }
    return closings;
}

} // namespace

FaceLiveness::Continuity FaceLiveness::continuity() const
{
    Continuity c;
    c.runOf.assign(samples.size(), 0);
    c.glitch.assign(samples.size(), false);
    const Followed followed = followedOf(samples);
    const JumpLine line {jumpOverJitter, stepFloor, stepPerSecond, longestStep};

    // Step 1: the glitches left out.
    const Kept kept = leaveOutGlitches(followed, line, mostGlitches, glitchBridge);
    c.glitches = kept.glitches;
    for (size_t f = 0, k = 0; f < followed.size(); ++f) {
        if (k < kept.kept.size() && kept.kept[k] == f)
            ++k;
        else
            c.glitch[followed.sample[f]] = true;
    }

    // Step 2: the runs. Each step between kept readings next to each other is a gap (too far
    // apart in time to follow), a jump (beyond the line, by single or paired readings) or one
    // face going on. A new run begins after each gap or jump. Invariants: runOf never falls
    // along `samples`; a sample that is not followed, or left out, belongs to the run of the
    // kept reading after it (the last run after the last); largestStep is the largest share of
    // the line over the steps that are not gaps.
    const std::vector<double> paired = pairedSharesOf(followed, kept, pairedJumpOverJitter, stepFloor);
    const std::vector<size_t> &f = kept.kept;
    int run = 0;
    for (size_t k = 1; k < f.size(); ++k) {
        if (kept.steps.gap[k]) {
            ++c.gaps;
            ++run;
        } else {
            const double share = std::max(kept.steps.share[k], paired[k]);
            c.largestStep = std::max(c.largestStep, share);
            if (share > 1) {
                ++c.jumps;
                ++run;
            }
        }
        c.steps.push_back({followed.sample[f[k - 1]], followed.sample[f[k]],
            followed.times[f[k]] - followed.times[f[k - 1]], kept.steps.share[k], paired[k], kept.steps.gap[k]});
        for (size_t i = followed.sample[f[k - 1]] + 1; i <= followed.sample[f[k]]; ++i)
            c.runOf[i] = run;
    }
    for (size_t i = f.empty() ? 0 : followed.sample[f.back()] + 1; i < samples.size(); ++i)
        c.runOf[i] = run;

    // Step 3: the closings.
    c.closings = closingsOf(samples, sameBlink);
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
