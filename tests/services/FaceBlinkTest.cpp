/*
 * Feeds sequences of eye aspects to FaceBlink::seen and checks that a blink is reported just for
 * open, then briefly closed, then open again.
 */
#include "services/FaceBlink.h"

#include <gtest/gtest.h>

TEST(FaceBlink, OnlyOpenThenBrieflyClosedThenOpenAgainIsABlink)
{
    const struct
    {
        const char *what;
        // Eye aspects in time order, larger meaning more open. Six shut readings between open ones
        // still pass and seven do not, so changing the longest closure allowed breaks a row here.
        std::vector<double> aspects;
        bool blink;
    } cases[] = {
        {"a blink of one reading", {0.40, 0.42, 0.15, 0.41}, true},
        {"a blink of six readings", {0.40, 0.2, 0.15, 0.14, 0.15, 0.2, 0.22, 0.39}, true},
        {"a half-shut reading on the way counts neither way", {0.40, 0.25, 0.18, 0.26, 0.41}, true},
        {"closed at exactly the threshold", {0.40, FaceBlink::kClosedAtOrBelow, 0.40}, true},
        {"closed for seven readings", {0.40, 0.15, 0.15, 0.15, 0.15, 0.15, 0.15, 0.15, 0.40}, false},
        {"a tilted picture jitters but never closes", {0.45, 0.30, 0.52, 0.28, 0.60, 0.27, 0.44}, false},
        {"a picture of closed eyes", {0.15, 0.14, 0.16, 0.15}, false},
        {"closing and never reopening", {0.40, 0.41, 0.15, 0.15}, false},
        {"opening from closed without an open start", {0.15, 0.15, 0.40, 0.41}, false},
        {"nothing seen", {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FaceBlink::seen(c.aspects), c.blink);
    }
}
