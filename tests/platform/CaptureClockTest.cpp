// A camera's frame times on the program's clock: the stream's own times where they move on,
// never later than a frame arrived, and the arrival where the stream tells nothing usable.
#include "platform/FrameSource.h"

#include <gtest/gtest.h>
#include <vector>

TEST(CaptureClock, TakesTheStreamsTimesWhereTheyMoveOnAndTheArrivalElsewhere)
{
    struct Frame
    {
        qint64 arrivedMs;
        qint64 streamUs; // -1: the frame has no stream time
        qint64 stampedMs;
    };
    struct Case
    {
        const char *name;
        std::vector<Frame> frames;
    };
    const Case cases[] = {
        // Frames 66 ms apart on the stream that reach us unevenly keep the stream's spacing.
        {"a stream's times", {{1000, 5'000'000, 1000}, {1080, 5'066'000, 1066}, {1140, 5'133'000, 1133}}},
        // A frame stamped later than it arrived moves the anchor back to its arrival.
        {"never later than arrival", {{1000, 5'000'000, 1000}, {1050, 5'100'000, 1050}, {1120, 5'166'000, 1116}}},
        {"no stream time", {{1000, -1, 1000}, {1070, -1, 1070}}},
        // A driver that stamps every frame alike: the arrivals, not one instant.
        {"a stream time that stands still", {{1000, 0, 1000}, {1066, 0, 1066}, {1133, 0, 1133}}},
        {"a stream time that goes back", {{1000, 9'000'000, 1000}, {1066, 2'000'000, 1066}, {1133, 2'066'000, 1132}}},
    };
    for (const Case &c : cases) {
        FrameSource::CaptureClock clock;
        for (const Frame &f : c.frames)
            EXPECT_EQ(clock.stamp(f.arrivedMs, f.streamUs), f.stampedMs) << c.name << " at " << f.arrivedMs;
    }
}
