// One field of a looping cartoon as keyframes in time: each keyframe moves the value from
// where the previous one left it to its target over its duration, straight (linear), on a
// smooth curve through its neighbours (cubic) or on a spring cut at the duration. The value
// is a pure function of the time into the track, so a picture can be drawn for any instant.
#pragma once

#include "core/Spring.h"

#include <vector>

class KeyframeTrack
{
public:
    explicit KeyframeTrack(double initial)
        : m_initial(initial)
    {
    }

    KeyframeTrack &linear(double target, double seconds);
    KeyframeTrack &cubic(double target, double seconds);
    KeyframeTrack &spring(double target, double seconds, const Spring &spring);

    double duration() const;
    // Before 0 the initial value; past the end the value the last keyframe left.
    double value(double seconds) const;

private:
    enum class Kind { linear, cubic, spring };

    struct Keyframe
    {
        Kind kind;
        double target;
        double seconds;
        Spring spring;
    };

    KeyframeTrack &add(Keyframe keyframe);
    // Where keyframe `index` ends: its target, or where its spring stood at the cut.
    double endOf(int index) const;
    double startOf(int index) const { return index == 0 ? m_initial : endOf(index - 1); }

    double m_initial;
    std::vector<Keyframe> m_keyframes;
};
