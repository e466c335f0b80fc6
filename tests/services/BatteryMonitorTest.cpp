// The battery monitor over fixture power_supply folders read by the real sysfs source.
#include "services/BatteryMonitor.h"
#include "platform/Platform.h"
#include "platform/PowerSourceLinux.h"
#include "support/FakePowerSupplyFolder.h"
#include "support/VirtualScheduler.h"

#include <gtest/gtest.h>

namespace {

// Feeds the real sysfs reader from fixture folders and runs its timers on virtual time, so no test
// waits for a real interval.
class BatteryMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override { BatteryMonitor::resetSharedForTesting(); }

    // The monitor goes first, so it does not outlive the power source installed in the platform.
    void TearDown() override
    {
        BatteryMonitor::resetSharedForTesting();
        Platform::shared().clear();
    }

    // The source is installed before the monitor is created, and the callback is set before
    // start(), so a call made by the first refresh would be recorded.
    BatteryMonitor &startOn(const QString &root)
    {
        Platform::shared().install<PowerSource>(std::make_unique<SysfsPowerSource>(root, *scheduler));
        BatteryMonitor &monitor = BatteryMonitor::shared();
        monitor.setOnPowerSourceChange([this](bool onMains) { callbacks.push_back(onMains); });
        monitor.start();
        return monitor;
    }

    ScopedVirtualScheduler scheduler;
    FakePowerSupplyFolder folder;
    // Holds the reported states in order, true for mains power.
    std::vector<bool> callbacks;
};

} // namespace

TEST_F(BatteryMonitorTest, FixtureFoldersGiveTheStateAndSymbol)
{
    struct Case
    {
        const char *name;
        std::function<void(FakePowerSupplyFolder &)> build;
        int percentage;
        bool charging;
        bool pluggedIn;
        bool present;
        const char *symbol;
    };
    const Case cases[] = {
        {"charging", [](auto &f) { f.laptop("57", "Charging", true); }, 57, true, true, true,
            "battery.100percent.bolt"},
        {"discharging at 20 %", [](auto &f) { f.laptop("20", "Discharging", false); }, 20, false, false, true,
            "battery.25percent"},
        {"discharging at 21 %", [](auto &f) { f.laptop("21", "Discharging", false); }, 21, false, false, true,
            "battery.25percent"},
        {"full", [](auto &f) { f.laptop("100", "Full", true); }, 100, false, true, true, "battery.100percent"},
        {"no battery",
            [](auto &f) {
                // The adapter is online, yet pluggedIn is expected false: without a battery the
                // monitor keeps its starting state of 100 percent, not charging and not plugged
                // in.
                f.set("AC", {{"type", "Mains"}, {"online", "1"}});
            },
            100, false, false, false, "battery.100percent"},
        {"energy counters, half",
            [](auto &f) {
                // 4000 of 8000 gives 50. With no status and no adapter entry, the battery counts
                // as plugged in, as in the rows below.
                f.set("BAT0", {{"type", "Battery"}, {"energy_now", "4000"}, {"energy_full", "8000"}});
            },
            50, false, true, true, "battery.50percent"},
        {"energy counters, a half percent rounds up",
            [](auto &f) {
                // 1 of 200 is 0.5 percent and becomes 1, which is still below 13 and so shows the
                // empty symbol.
                f.set("BAT0", {{"type", "Battery"}, {"energy_now", "1"}, {"energy_full", "200"}});
            },
            1, false, true, true, "battery.0percent"},
        {"energy counters, no full charge known",
            [](auto &f) {
                // A full charge of zero cannot be divided by; the level is 0.
                f.set("BAT0", {{"type", "Battery"}, {"energy_now", "1"}, {"energy_full", "0"}});
            },
            0, false, true, true, "battery.0percent"},
        {"energy counters, a worn battery past its last full charge",
            [](auto &f) {
                // 52 of 48 million would be about 108 percent and is capped at 100.
                f.set("BAT0", {{"type", "Battery"}, {"energy_now", "52000000"}, {"energy_full", "48000000"}});
            },
            100, false, true, true, "battery.100percent"},
        {"a capacity below nothing",
            [](auto &f) {
                f.set("BAT0", {{"type", "Battery"}, {"capacity", "-5"}});
            },
            0, false, true, true, "battery.0percent"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BatteryMonitor::resetSharedForTesting();
        // A new folder for each row, so supplies from an earlier row cannot linger.
        FakePowerSupplyFolder fixture;
        c.build(fixture);
        const BatteryMonitor &monitor = startOn(fixture.root());
        EXPECT_EQ(monitor.percentage(), c.percentage);
        EXPECT_EQ(monitor.isCharging(), c.charging);
        EXPECT_EQ(monitor.isPluggedIn(), c.pluggedIn);
        EXPECT_EQ(monitor.isPresent(), c.present);
        EXPECT_EQ(monitor.symbol(), QString::fromLatin1(c.symbol));
    }
    // Ten starts, several of them going from the initial unplugged state to plugged in, and none
    // may call back.
    EXPECT_TRUE(callbacks.empty());
}

TEST_F(BatteryMonitorTest, TogglingTheAdapterCallsThePowerSourceCallbackOnce)
{
    folder.laptop("50", "Discharging", false);
    const BatteryMonitor &monitor = startOn(folder.root());
    // The refresh inside start() never calls back, even on battery power.
    EXPECT_TRUE(callbacks.empty());

    folder.set("AC", {{"online", "1"}});
    // One poll of the source is enough to notice the adapter, ahead of the monitor's own backstop
    // refresh.
    scheduler->advance(SysfsPowerSource::kPollIntervalMs);
    EXPECT_EQ(callbacks, std::vector<bool> {true});
    EXPECT_TRUE(monitor.isPluggedIn());
    // Three more backstop intervals read the same state again and must not repeat the callback.
    scheduler->advance(3 * BatteryMonitor::kBackstopIntervalMs);
    EXPECT_EQ(callbacks, std::vector<bool> {true});

    folder.set("AC", {{"online", "0"}});
    scheduler->advance(BatteryMonitor::kBackstopIntervalMs);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(callbacks, (std::vector<bool> {true, false}));
}

TEST_F(BatteryMonitorTest, OnlyRealChangesArePublished)
{
    folder.laptop("50", "Discharging", false);
    BatteryMonitor &monitor = startOn(folder.root());
    int changes = 0;
    QObject::connect(&monitor, &BatteryMonitor::willChange, [&] { ++changes; });
    // The folder still says 50 and discharging, so this read must not announce a change.
    monitor.refresh();
    EXPECT_EQ(changes, 0);
    folder.laptop("49", "Discharging", false);
    monitor.refresh();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(monitor.percentage(), 49);
}

TEST_F(BatteryMonitorTest, UnreadablePowerInformationChangesNothing)
{
    const BatteryMonitor &monitor = startOn(QStringLiteral("/nonexistent/power_supply"));
    // The same starting values as for a machine without a battery: 100 percent, but not present.
    EXPECT_EQ(monitor.percentage(), 100);
    EXPECT_FALSE(monitor.isPresent());
    EXPECT_FALSE(monitor.isPluggedIn());
}

TEST_F(BatteryMonitorTest, AChargeThatIsNotANumberKeepsTheLevel)
{
    folder.laptop("30", "Discharging", false);
    const BatteryMonitor &monitor = startOn(folder.root());
    // Some number parsers, strtod among them, accept "nan", so it has to be turned away
    // explicitly. The other values of the same read still count: the level stays 30 while charging
    // and plugged in become true.
    folder.laptop("nan", "Charging", true);
    scheduler->advance(BatteryMonitor::kBackstopIntervalMs);
    EXPECT_EQ(monitor.percentage(), 30);
    EXPECT_TRUE(monitor.isCharging());
    EXPECT_TRUE(monitor.isPluggedIn());
}

TEST_F(BatteryMonitorTest, LosingTheBatteryOnlyClearsPresent)
{
    folder.laptop("30", "Discharging", false);
    const BatteryMonitor &monitor = startOn(folder.root());
    // The last level of 30 is kept instead of going back to the initial 100; presence alone tells
    // that the battery is gone.
    folder.remove("BAT0");
    scheduler->advance(BatteryMonitor::kBackstopIntervalMs);
    EXPECT_FALSE(monitor.isPresent());
    EXPECT_EQ(monitor.percentage(), 30);
}

TEST(BatterySymbol, LevelsMapToQuarterSteps)
{
    // The midpoints between quarter steps are 12.5, 37.5, 62.5 and 87.5, and the pairs 12/13,
    // 37/38, 62/63 and 87/88 sit on either side of them. A negative level takes the lowest symbol.
    const std::pair<int, const char *> cases[] = {
        {-5, "battery.0percent"},
        {12, "battery.0percent"},
        {13, "battery.25percent"},
        {37, "battery.25percent"},
        {38, "battery.50percent"},
        {62, "battery.50percent"},
        {63, "battery.75percent"},
        {87, "battery.75percent"},
        {88, "battery.100percent"},
        {100, "battery.100percent"},
    };
    for (const auto &[level, symbol] : cases) {
        EXPECT_EQ(BatteryMonitor::symbol(level, false), QString::fromLatin1(symbol)) << level;
        // Charging overrides the level, so even -5 gives the bolt symbol.
        EXPECT_EQ(BatteryMonitor::symbol(level, true), QStringLiteral("battery.100percent.bolt")) << level;
    }
}

TEST(BatteryRendering, ForcedStateSetsPluggedInFromCharging)
{
    // There is no fixture here, so the test resets the shared monitor itself, before and after, to
    // keep the forced state from reaching other tests.
    BatteryMonitor::resetSharedForTesting();
    BatteryMonitor &monitor = BatteryMonitor::shared();
    // Three arguments fill four values; plugged in is the derived one.
    monitor.forceStateForRendering(42, true, true);
    EXPECT_EQ(monitor.percentage(), 42);
    EXPECT_TRUE(monitor.isCharging());
    EXPECT_TRUE(monitor.isPluggedIn());
    EXPECT_TRUE(monitor.isPresent());
    BatteryMonitor::resetSharedForTesting();
}
