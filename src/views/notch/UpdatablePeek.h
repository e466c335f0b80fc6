// A peek that takes a newer payload of its own activity in place (a new volume level, a new
// charge), so its animations, such as a symbol's replace effect, run instead of a fresh view
// appearing.
#pragma once

#include "core/NotchTypes.h"

class UpdatablePeek
{
public:
    virtual ~UpdatablePeek() = default;

    // `activity` is of the kind the peek was built for.
    virtual void showActivity(const LiveActivity &activity) = 0;
};
