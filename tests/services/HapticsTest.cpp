/*
 * Checks on virtual time that a call for haptic feedback gives two taps 110 ms apart and that each
 * tap consults the setting when it is due. The fixture installs a fake engine and a virtual
 * scheduler, so a test changes the setting, advances the clock and compares the recorded tap
 * times. Settings and the platform registry are shared by the whole process, so they are reset
 * around each test.
 */
#include "platform/Platform.h"
#include "services/Haptics.h"
#include "services/Settings.h"
#include "support/FakeHapticEngine.h"
#include "support/FakeLoginItem.h"
#include "support/TestEnvironment.h"
#include "support/VirtualScheduler.h"

#include <gtest/gtest.h>

namespace {

class HapticsTest : public ::testing::Test
{
protected:
    HapticsTest()
    {
        auto fake = std::make_unique<FakeHapticEngine>();
        // Platform takes ownership in the next step, so this borrowed pointer must not be used
        // after the registry is cleared.
        engine = fake.get();
        Platform::shared().install<HapticEngine>(std::move(fake));
        Platform::shared().install<LoginItem>(std::make_unique<FakeLoginItem>());
        Settings::resetSharedForTesting();
    }
    ~HapticsTest() override
    {
        Settings::resetSharedForTesting();
        Platform::shared().clear();
    }

    TemporaryHome home;
    ScopedVirtualScheduler scheduler;
    FakeHapticEngine *engine = nullptr;
};

} // namespace

TEST_F(HapticsTest, TwoTapsFollowTheSettingAtTheMomentEachIsDue)
{
    struct Case
    {
        const char *name;
        bool onAtCall;
        // When, if ever, the setting flips after the call.
        std::optional<qint64> flipAtMs;
        QList<qint64> taps;
    };
    const Case cases[] = {
        {"on throughout", true, std::nullopt, {0, 110}},
        {"off throughout", false, std::nullopt, {}},
        {"switched on within 110 ms", false, 50, {110}},
        {"switched off within 110 ms", true, 50, {0}},
        {"switched off after the second tap", true, 120, {0, 110}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        engine->tapsAtMs.clear();
        // Virtual time runs on from case to case, so taps are compared relative to this start.
        const qint64 start = scheduler->nowMs();
        Settings::shared().setHapticFeedback(c.onAtCall);
        Haptics::done();
        if (c.flipAtMs) {
            scheduler->advance(*c.flipAtMs);
            Settings::shared().setHapticFeedback(!c.onAtCall);
        }
        scheduler->advance(200);
        QList<qint64> relative;
        for (qint64 at : engine->tapsAtMs)
            relative << at - start;
        EXPECT_EQ(relative, c.taps);
        EXPECT_FALSE(scheduler->hasPending());
    }
}

TEST_F(HapticsTest, CallsInQuickSuccessionInterleaveTheirTaps)
{
    // The second call does not cancel the first: 0 and 0 + 110 mix with 30 and 30 + 110.
    Haptics::done();
    scheduler->advance(30);
    Haptics::done();
    scheduler->advance(200);
    EXPECT_EQ(engine->tapsAtMs, (QList<qint64> {0, 30, 110, 140}));
}

TEST(LinuxHapticEngine, SaysItIsUnavailable)
{
    Platform::shared().clear();
    EXPECT_FALSE(Haptics::isAvailable());
}
