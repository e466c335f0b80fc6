/*
 * Keeps keyframes in the order they were added and computes the value at a given time by walking
 * them from the start. value finds the keyframe holding that time and blends from where the one
 * before ended, which startOf and endOf work out afresh on each call.
 */
#include "core/KeyframeTrack.h"

#include <algorithm>

KeyframeTrack &KeyframeTrack::add(Keyframe keyframe)
{
    // A negative length becomes 0, so start times never run backwards.
    keyframe.seconds = std::max(0.0, keyframe.seconds);
    m_keyframes.push_back(keyframe);
    return *this;
}

KeyframeTrack &KeyframeTrack::linear(double target, double seconds)
{
    return add({Kind::linear, target, seconds, {}});
}

KeyframeTrack &KeyframeTrack::cubic(double target, double seconds)
{
    return add({Kind::cubic, target, seconds, {}});
}

KeyframeTrack &KeyframeTrack::spring(double target, double seconds, const Spring &spring)
{
    return add({Kind::spring, target, seconds, spring});
}

double KeyframeTrack::duration() const
{
    double total = 0;
    for (const Keyframe &keyframe : m_keyframes)
        total += keyframe.seconds;
    return total;
}

double KeyframeTrack::endOf(int index) const
{
    const Keyframe &keyframe = m_keyframes[size_t(index)];
    if (keyframe.kind != Kind::spring)
        return keyframe.target;
    // Goes back through consecutive springs until a keyframe of another kind or the initial value.
    // A spring from 0 to 10 cut at 0.9 ends at 9, and the next keyframe starts there.
    const double from = startOf(index);
    return from + (keyframe.target - from) * keyframe.spring.value(keyframe.seconds);
}

double KeyframeTrack::value(double seconds) const
{
    if (m_keyframes.empty() || seconds <= 0)
        return m_initial;
    double start = 0;
    const int count = int(m_keyframes.size());
    for (int i = 0; i < count; ++i) {
        const Keyframe &keyframe = m_keyframes[size_t(i)];
        const double end = start + keyframe.seconds;
        // A time on the boundary belongs to the next keyframe: with lengths 1 and 2, time 1 is the
        // start of the second. Keyframes of zero length are passed over as jumps, so the divisions
        // by the length below never meet 0.
        if (seconds >= end && i + 1 < count) {
            start = end;
            continue;
        }
        if (seconds >= end)
            return endOf(i);
        const double local = seconds - start;
        const double from = startOf(i);
        switch (keyframe.kind) {
        case Kind::linear:
            return from + (keyframe.target - from) * (local / keyframe.seconds);
        case Kind::spring:
            return from + (keyframe.target - from) * keyframe.spring.value(local);
        case Kind::cubic: {
            // A Hermite segment whose slopes come from the neighbouring keyframes (a
            // Catmull-Rom spline on uneven times); a missing neighbour gives the chord.
            const double d = keyframe.seconds;
            const double chord = (keyframe.target - from) / d;
            // From 0 to 10 in 1 second, then to 30 in 3, both cubic: the slope at the join is (30
            // - 0) / (1 + 3) = 7.5 from either side, so there is no kink.
            const double slopeIn
                = i > 0 ? (keyframe.target - startOf(i - 1)) / (d + m_keyframes[size_t(i - 1)].seconds) : chord;
            const double slopeOut = i + 1 < count && m_keyframes[size_t(i + 1)].seconds > 0
                ? (endOf(i + 1) - from) / (d + m_keyframes[size_t(i + 1)].seconds)
                : chord;
            const double u = local / d;
            const double u2 = u * u, u3 = u2 * u;
            // The slopes are per second, and d scales them to u. At u = 0 only from remains, at u
            // = 1 only the target.
            return (2 * u3 - 3 * u2 + 1) * from + (u3 - 2 * u2 + u) * d * slopeIn + (-2 * u3 + 3 * u2) * keyframe.target
                + (u3 - u2) * d * slopeOut;
        }
        }
    }
    return endOf(count - 1);
}
