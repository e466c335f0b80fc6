// Animated values on virtual time: a spring alone moves every frame from its own start and
// lands on its target; animations that run together share their frames, so they are drawn
// together; an animator that ends, jumps or goes away stops ticking without disturbing others.
#include "support/VirtualScheduler.h"
#include "views/kit/Animator.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

constexpr Spring kSpring {0.3, 0.86};

// The virtual times at which an animator announced a new value.
struct Frames
{
    std::vector<qint64> times;

    void follow(Animator &animator, VirtualScheduler &scheduler)
    {
        // The callback keeps the address of this object, so a Frames must stay where it is once it
        // follows an animator, and must still exist whenever that animator can tick.
        animator.setOnFrame([this, &scheduler] { times.push_back(scheduler.nowMs()); });
    }
};

} // namespace

TEST(Animator, ASpringAloneMovesEveryFrameFromItsStartAndLandsOnItsTarget)
{
    ScopedVirtualScheduler scheduler;
    // Starting at 5 ms and not at 0 tells frames counted from springTo apart from frames counted
    // from the scheduler's zero.
    scheduler->advance(5);
    const qint64 start = scheduler->nowMs();
    Animator value(0);
    Frames frames;
    frames.follow(value, *scheduler);
    value.springTo(10, kSpring);
    scheduler->advance(3 * Animator::kFrameMs);
    EXPECT_EQ(frames.times,
        (std::vector<qint64> {start + Animator::kFrameMs, start + 2 * Animator::kFrameMs, start + 3 * Animator::kFrameMs}));
    // The spring's curve gives the share of the way covered after a time in seconds, so a move
    // from 0 to 10 stands at ten times that share after three frames.
    EXPECT_NEAR(value.value(), 10 * kSpring.value(3 * Animator::kFrameMs / 1000.0), 1e-9);
    scheduler->advance(2000);
    // An exact comparison: the last frame must set the target itself and not a value close to it.
    EXPECT_EQ(value.value(), 10);
    EXPECT_FALSE(value.isRunning());
    const size_t settled = frames.times.size();
    scheduler->advance(500);
    EXPECT_EQ(frames.times.size(), settled) << "no frames once at rest";
}

TEST(Animator, AnimationsStartedApartShareTheirFrames)
{
    ScopedVirtualScheduler scheduler;
    Animator outline(0), content(0), leaving(1);
    Frames outlineFrames, contentFrames, leavingFrames;
    outlineFrames.follow(outline, *scheduler);
    contentFrames.follow(content, *scheduler);
    leavingFrames.follow(leaving, *scheduler);
    outline.springTo(1, Spring {0.6, 0.9}); // still moving when the others end
    // Puts the next two starts 5 ms after the outline's. If each animation kept frames of its own,
    // their times would fall between the outline's frames and the search below would miss them.
    scheduler->advance(5);
    leaving.easeTo(0, Animator::easeOut(), 90);
    content.springTo(1, kSpring, 30);
    scheduler->advance(1000);
    // Without these two checks the loop below would pass on empty lists.
    ASSERT_FALSE(contentFrames.times.empty());
    ASSERT_FALSE(leavingFrames.times.empty());
    for (const auto *frames : {&contentFrames, &leavingFrames}) {
        for (qint64 at : frames->times) {
            EXPECT_NE(std::find(outlineFrames.times.begin(), outlineFrames.times.end(), at), outlineFrames.times.end())
                << "a frame at " << at << " the outline did not have";
        }
    }
    EXPECT_EQ(content.value(), 1);
    EXPECT_EQ(leaving.value(), 0);
    // The fade began at 5 ms, hence the subtraction. It may end up to one frame away from 90 ms,
    // because it ends on a shared frame and not on one of its own.
    EXPECT_NEAR(leavingFrames.times.back() - 5, 90, Animator::kFrameMs) << "the short fade still ends on time";
}

TEST(Animator, AnimatorsThatStopOrGoAwayLeaveTheOthersRunning)
{
    ScopedVirtualScheduler scheduler;
    Animator kept(0);
    Frames frames;
    frames.follow(kept, *scheduler);
    kept.springTo(1, kSpring);
    {
        // On the heap so that it can be destroyed in the middle of its animation, while jumped
        // ends by a call and kept runs on.
        auto gone = std::make_unique<Animator>(0);
        gone->springTo(1, kSpring);
        Animator jumped(0);
        jumped.springTo(1, kSpring);
        scheduler->advance(2 * Animator::kFrameMs);
        jumped.jumpTo(0.5);
        EXPECT_FALSE(jumped.isRunning());
        // One more frame, in which the ended spring must not write over the 0.5 set by the jump.
        scheduler->advance(Animator::kFrameMs);
        EXPECT_EQ(jumped.value(), 0.5) << "a jump ends the animation";
        gone.reset();
    }
    const size_t before = frames.times.size();
    scheduler->advance(2 * Animator::kFrameMs);
    // Exactly two more: the animators that left neither take a frame from kept nor leave behind a
    // tick that would draw it twice.
    EXPECT_EQ(frames.times.size(), before + 2);
    scheduler->advance(2000);
    EXPECT_EQ(kept.value(), 1);
    EXPECT_FALSE(scheduler->hasPending()) << "nothing left ticking";
}

TEST(Animator, AFrameThatStartsAnotherAnimationTicksItFromTheNextFrame)
{
    ScopedVirtualScheduler scheduler;
    Animator first(0), second(0);
    Frames secondFrames;
    secondFrames.follow(second, *scheduler);
    first.setOnFrame([&] {
        // Starts second only once. On later frames it is either running or already away from 0.
        if (!second.isRunning() && second.value() == 0)
            second.springTo(1, kSpring);
    });
    first.springTo(1, kSpring);
    // This one frame ticks first, whose callback starts second. No time has passed for second yet,
    // so it must wait for the following frame.
    scheduler->advance(Animator::kFrameMs);
    EXPECT_TRUE(secondFrames.times.empty()) << "not ticked with no time passed";
    scheduler->advance(Animator::kFrameMs);
    ASSERT_EQ(secondFrames.times.size(), 1u);
    // The time of second runs from the frame that started it, so it has covered one frame of its
    // curve and not two.
    EXPECT_NEAR(second.value(), kSpring.value(Animator::kFrameMs / 1000.0), 1e-9);
}
