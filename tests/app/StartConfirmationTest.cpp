// When a relaunched version tells its watcher it has started: after its notch has been seen on
// screen, by a program answering all along, for the whole time asked. Looks are fed by hand on
// a made-up clock.
#include "app/StartConfirmation.h"

#include <QList>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

constexpr qint64 kNeeded = 20000;
constexpr qint64 kLook = StartConfirmation::kLookMs;

struct Look
{
    qint64 at;
    bool seen;
};

// Looks every kLookMs from 0 until `endMs`, the notch seen as `seen` says; the time of the look
// that confirms, if any.
std::optional<qint64> confirmedAt(qint64 endMs, const std::function<bool(qint64)> &seen,
    const std::function<bool(qint64)> &answering = [](qint64) { return true; })
{
    StartConfirmation confirmation(kNeeded);
    std::optional<qint64> confirmed;
    for (qint64 at = 0; at <= endMs; at += kLook) {
        if (!answering(at))
            continue;
        if (confirmation.look(at, seen(at)) == StartConfirmation::Look::confirmed) {
            EXPECT_FALSE(confirmed) << "confirmed twice";
            confirmed = at;
        }
    }
    return confirmed;
}

TEST(StartConfirmation, CountsFromTheNotchSeenOnScreenNotFromTheStart)
{
    const struct
    {
        const char *name;
        std::function<bool(qint64)> seen;
        std::function<bool(qint64)> answering;
        std::optional<qint64> confirmed;
    } cases[] = {
        {"seen from the first look", [](qint64) { return true; }, [](qint64) { return true; }, kNeeded},
        {"seen from 3 s on", [](qint64 at) { return at >= 3000; }, [](qint64) { return true; }, 3000 + kNeeded},
        {"gone from the screen for a moment at 15 s", [](qint64 at) { return at != 15000; },
            [](qint64) { return true; }, 15000 + kLook + kNeeded},
        {"a stall of 6 s from 10 s, then answering again", [](qint64) { return true; },
            [](qint64 at) { return at < 10000 || at >= 16000; }, 16000 + kNeeded},
        {"a stall shorter than counts", [](qint64) { return true; },
            [](qint64 at) { return at < 10000 || at >= 12000; }, kNeeded},
        {"frozen 5 s after it showed", [](qint64) { return true; }, [](qint64 at) { return at < 5000; },
            std::nullopt},
        {"never seen on screen", [](qint64) { return false; }, [](qint64) { return true; }, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(confirmedAt(120000, c.seen, c.answering), c.confirmed) << c.name;
}

TEST(StartConfirmation, TellsWhenTheCountStartsAndWhetherAStallRestartedIt)
{
    StartConfirmation confirmation(kNeeded);
    EXPECT_EQ(confirmation.look(0, false), StartConfirmation::Look::waiting);
    EXPECT_EQ(confirmation.look(250, true), StartConfirmation::Look::counting);
    EXPECT_FALSE(confirmation.stalled());
    EXPECT_EQ(confirmation.look(500, true), StartConfirmation::Look::waiting);
    EXPECT_EQ(confirmation.look(500 + StartConfirmation::kStallMs + 1, true), StartConfirmation::Look::counting);
    EXPECT_TRUE(confirmation.stalled());
}

} // namespace
