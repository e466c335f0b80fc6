// Readings of the kernel's power_supply folders, and notice of their changes.
#include "platform/PowerSourceLinux.h"
#include "support/DBusMock.h"
#include "support/FakePowerSupplyFolder.h"
#include "support/FakeUPower.h"
#include "support/VirtualScheduler.h"
#include "support/Wait.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Readable failures.
void PrintTo(const PowerReading &r, std::ostream *out)
{
    *out << "{battery " << r.hasBattery << ", " << r.current << " of " << r.max << ", charging " << r.charging
         << ", mains " << r.onMains << "}";
}

namespace {

// An expected reading of a machine with a battery. The values fill PowerReading by position, so a
// change in the order of its fields must be followed here and in the no-battery case below.
PowerReading battery(double current, double max, bool charging, bool onMains)
{
    return {true, current, max, charging, onMains};
}

} // namespace

// Every case builds its own folder and reads it once with a new source, so nothing carries over
// from one layout to the next.
TEST(SysfsPowerSource, ReadsTheFirstSystemBatteryAndTheMainsAdapter)
{
    struct Case
    {
        const char *name;
        std::function<void(FakePowerSupplyFolder &)> build;
        PowerReading expected;
    };
    const Case cases[] = {
        {"charging", [](auto &f) { f.laptop("57", "Charging", true); }, battery(57, 100, true, true)},
        {"discharging", [](auto &f) { f.laptop("20", "Discharging", false); }, battery(20, 100, false, false)},
        {"full on mains", [](auto &f) { f.laptop("100", "Full", true); }, battery(100, 100, false, true)},
        {"no battery, only mains",
            [](auto &f) {
                // With no battery the level is expected as 0 of 100, and the mains state is still
                // read.
                f.set("AC", {{"type", "Mains"}, {"online", "1"}});
            },
            PowerReading {false, 0, 100, false, true}},
        {"energy counters without capacity",
            [](auto &f) {
                // The counters are expected as they stand, 4000000 of 8000000, and not turned into
                // 50 of 100. Callers must therefore divide by max and not take current for a
                // percentage.
                f.set("BAT1",
                    {{"type", "Battery"}, {"energy_now", "4000000"}, {"energy_full", "8000000"},
                        {"status", "Discharging"}});
            },
            battery(4000000, 8000000, false, false)},
        {"no mains folder: a battery not discharging is fed",
            [](auto &f) {
                // No supply here says whether it is online, so the battery's status decides: "Not
                // charging" is not "Discharging", which counts as being on mains without charging.
                f.set("BAT0", {{"type", "Battery"}, {"capacity", "80"}, {"status", "Not charging"}});
            },
            battery(80, 100, false, true)},
        {"a mouse battery and an absent battery are not the machine's",
            [](auto &f) {
                // A "Device" scope marks the battery of a peripheral, and present 0 an empty slot.
                // Both must be passed over, or the reading would be 5 or 0 instead of BAT1's 66.
                f.set("hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "5"}});
                f.set("BAT0", {{"type", "Battery"}, {"present", "0"}, {"capacity", "0"}});
                f.set("BAT1", {{"type", "Battery"}, {"capacity", "66"}, {"status", "Discharging"}});
                // BAT1 says "Discharging", yet the case expects mains: an online USB supply counts
                // as feeding the machine and outweighs the battery's status.
                f.set("ucsi-source-psy-USBC000:001", {{"type", "USB"}, {"online", "1"}});
            },
            battery(66, 100, false, true)},
    };
    for (const Case &c : cases) {
        // A failed EXPECT lets the loop go on, so the trace tells which case it belongs to.
        SCOPED_TRACE(c.name);
        FakePowerSupplyFolder folder;
        c.build(folder);
        SysfsPowerSource source(folder.root());
        EXPECT_EQ(source.read(), c.expected);
    }
}

// No reading at all is kept apart from a reading without a battery, which is a value with
// hasBattery false.
TEST(SysfsPowerSource, MissingFolderGivesNoReading)
{
    SysfsPowerSource source(QStringLiteral("/nonexistent/power_supply"));
    EXPECT_EQ(source.read(), std::nullopt);
}

// Time is virtual: polls run only inside advance(), so the number of polls between two checks is
// exact and nothing really waits.
TEST(SysfsPowerSource, ReportsEachChangeOnceAtTheNextPoll)
{
    VirtualScheduler scheduler;
    FakePowerSupplyFolder folder;
    folder.laptop("50", "Discharging", false);
    SysfsPowerSource source(folder.root(), scheduler);
    int changes = 0;
    source.setChangeHandler([&] { ++changes; });

    // Polls that find the same state stay silent, and the state found at the start is not itself
    // reported as a change.
    scheduler.advance(3 * SysfsPowerSource::kPollIntervalMs);
    EXPECT_EQ(changes, 0);
    folder.set("AC", {{"online", "1"}});
    scheduler.advance(SysfsPowerSource::kPollIntervalMs);
    EXPECT_EQ(changes, 1);
    // The changed state is the new basis for comparison, so further polls do not report it again.
    scheduler.advance(3 * SysfsPowerSource::kPollIntervalMs);
    EXPECT_EQ(changes, 1);

    // An empty handler ends the polling as well as the calls: the change after it goes unreported
    // and no task is left in the scheduler.
    source.setChangeHandler({});
    folder.set("AC", {{"online", "0"}});
    scheduler.advance(3 * SysfsPowerSource::kPollIntervalMs);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(scheduler.hasPending());
}

// Follows the wait before each poll: it doubles while no battery is found, up to a limit, and
// falls back to the usual interval once one appears.
TEST(SysfsPowerSource, WithoutABatteryReadsGrowRarerUpToOneAMinuteAndABatteryIsStillSeen)
{
    VirtualScheduler scheduler;
    FakePowerSupplyFolder folder;
    folder.set("AC", {{"type", "Mains"}, {"online", "1"}});
    SysfsPowerSource source(folder.root(), scheduler);
    int changes = 0;
    source.setChangeHandler([&] { ++changes; });
    QList<qint64> delays;
    for (int read = 0; read < 6; ++read) {
        // The wait is taken before time moves, and advancing by just that much runs the one poll
        // that is due, which then sets the next wait.
        delays << scheduler.nextDueMs() - scheduler.nowMs();
        scheduler.advance(delays.last());
    }
    // From 5000 each wait doubles to 40000; the next would be 80000 and is cut to 60000, where it
    // stays. The parentheses around the list keep its commas from splitting the macro's arguments.
    EXPECT_EQ(delays, (QList<qint64> {5000, 10000, 20000, 40000, 60000, 60000}));

    folder.laptop("50", "Discharging", false);
    // The battery arrives while the poll is at its slowest, so it takes up to the longest wait to
    // be noticed. The count of 1 also shows that the six polls before reported nothing.
    scheduler.advance(SysfsPowerSource::kNoBatteryMaxIntervalMs);
    EXPECT_EQ(changes, 1);
    // With a battery, every few seconds again.
    EXPECT_EQ(scheduler.nextDueMs() - scheduler.nowMs(), SysfsPowerSource::kPollIntervalMs);
    folder.set("AC", {{"online", "1"}});
    scheduler.advance(SysfsPowerSource::kPollIntervalMs);
    EXPECT_EQ(changes, 2);
}

// Two things are combined: the level and charging come from the battery device, and mains is the
// opposite of the daemon's OnBattery. The mouse's battery comes earlier in the list but does not
// power the machine, so its 5 percent must not be taken.
TEST(UPowerPowerSource, ReadsTheBatteryThatPowersTheMachine)
{
    PrivateBus bus;
    FakeUPower upower(bus, false,
        {{"line_power_AC", {FakeUPower::kLinePower, true, 0, 0}},
            {"mouse_hidpp", {FakeUPower::kBattery, false, 5, FakeUPower::kDischarging}},
            {"battery_BAT0", {FakeUPower::kBattery, true, 57.5, FakeUPower::kCharging}}});
    ASSERT_TRUE(upower.isServing());
    ASSERT_TRUE(UPowerPowerSource::isAvailable(bus.connection()));
    UPowerPowerSource source(bus.connection());
    EXPECT_EQ(source.read(), battery(57.5, 100, true, true));

    // Both are changed, as the device's state alone would end the charging but leave onMains true.
    upower.setDevice("battery_BAT0", {FakeUPower::kBattery, true, 57.5, FakeUPower::kDischarging});
    upower.setOnBattery(true);
    EXPECT_EQ(source.read(), battery(57.5, 100, false, false));
}

TEST(UPowerPowerSource, WithoutABatteryReadsNoBattery)
{
    PrivateBus bus;
    FakeUPower upower(bus, false, {{"line_power_AC", {FakeUPower::kLinePower, true, 0, 0}}});
    ASSERT_TRUE(upower.isServing());
    UPowerPowerSource source(bus.connection());
    const auto reading = source.read();
    // Stops here if nothing was read, since the next line dereferences the optional.
    ASSERT_TRUE(reading);
    EXPECT_FALSE(reading->hasBattery);
}

// The two kinds of change are made one after the other, each waited for before the next. The waits
// need the exact counts 1 and 2, so a change reported twice could fail the test.
TEST(UPowerPowerSource, ChangesOfTheDaemonOrADeviceAreSignalled)
{
    PrivateBus bus;
    FakeUPower upower(bus, false, {{"battery_BAT0", {FakeUPower::kBattery, true, 80, FakeUPower::kDischarging}}});
    ASSERT_TRUE(upower.isServing());
    UPowerPowerSource source(bus.connection());
    int changes = 0;
    source.setChangeHandler([&] { ++changes; });
    upower.setOnBattery(true);
    EXPECT_TRUE(waitUntil([&] { return changes == 1; }));
    upower.setDevice("battery_BAT0", {FakeUPower::kBattery, true, 79, FakeUPower::kDischarging});
    EXPECT_TRUE(waitUntil([&] { return changes == 2; }));
}

// Nothing serves UPower on this new private bus. A source can still be constructed there, and its
// read gives no value.
TEST(UPowerPowerSource, AbsentDaemonIsNotAvailableAndReadsNothing)
{
    PrivateBus bus;
    EXPECT_FALSE(UPowerPowerSource::isAvailable(bus.connection()));
    UPowerPowerSource source(bus.connection());
    EXPECT_EQ(source.read(), std::nullopt);
}

namespace {

// Long enough for any answer of a service that is not stalled, even on a busy machine.
constexpr int kShortTimeoutMs = 1000;

// UPower played by python3-dbusmock, which can stall whole: the daemon's OnBattery and devices.
class MockUPower
{
public:
    // Used both as the bus name and as the name of the daemon's interface.
    static inline const QString kService = QStringLiteral("org.freedesktop.UPower");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/UPower");

    // Sets up the daemon's property first, then one object for each device, and last the method
    // that lists them, as its answer is built from the paths gathered in the loop.
    MockUPower(PrivateBus &bus, bool onBattery, const std::vector<std::pair<QString, FakeUPower::Device>> &devices)
        : mock(bus, kService, DBusMock::objectManagerArguments(kService, kPath, kService), kPath)
    {
        mock.addProperties(kPath, kService, {{"OnBattery", onBattery}});
        QStringList paths;
        for (const auto &[name, device] : devices) {
            const QString path = kPath + QStringLiteral("/devices/") + name;
            mock.addObject(path, QStringLiteral("org.freedesktop.UPower.Device"),
                {{"Type", device.type}, {"PowerSupply", device.powerSupply}, {"Percentage", device.percentage},
                    {"State", device.state}});
            paths << QStringLiteral("dbus.ObjectPath('%1')").arg(path);
        }
        // The method takes no arguments and returns an array of object paths. Its body is Python
        // text: a single battery gives ret =
        // [dbus.ObjectPath('/org/freedesktop/UPower/devices/battery_BAT0')].
        mock.addMethod(kPath, kService, QStringLiteral("EnumerateDevices"), QString(), QStringLiteral("ao"),
            QStringLiteral("ret = [%1]").arg(paths.join(QLatin1Char(','))));
    }

    // Open to the tests, which stall the service and change its properties through it.
    DBusMock mock;
};

} // namespace

// A read UPower does not answer in time says nothing about the supplies: the reading stays as
// last read, whatever it was, until UPower answers again.
TEST(UPowerPowerSource, AReadThatTimesOutGivesTheLastReading)
{
    const struct
    {
        const char *name;
        std::vector<std::pair<QString, FakeUPower::Device>> devices;
        bool onBattery;
        std::optional<PowerReading> expected;
    } cases[] = {
        {"a battery charging", {{"battery_BAT0", {FakeUPower::kBattery, true, 57.5, FakeUPower::kCharging}}}, false,
            battery(57.5, 100, true, true)},
        {"a battery running down", {{"battery_BAT0", {FakeUPower::kBattery, true, 20, FakeUPower::kDischarging}}}, true,
            battery(20, 100, false, false)},
        {"no battery", {{"line_power_AC", {FakeUPower::kLinePower, true, 0, 0}}}, false, PowerReading {}},
    };
    for (const auto &c : cases) {
        PrivateBus bus;
        MockUPower upower(bus, c.onBattery, c.devices);
        ASSERT_TRUE(upower.mock.isServing());
        UPowerPowerSource source(bus.connection(), kShortTimeoutMs);
        // This read must succeed before the stall, as it is the one the source has to fall back
        // on.
        ASSERT_EQ(source.read(), c.expected) << c.name;

        QTemporaryDir folder;
        // Only a path so far: the service stays stalled until a file exists there.
        const QString release = folder.filePath(QStringLiteral("release"));
        upower.mock.stallUntil(release, bus.connection());
        EXPECT_EQ(source.read(), c.expected) << c.name;
        // Opening for writing creates the file, which lets the service answer again.
        QFile(release).open(QIODevice::WriteOnly);
        // Turned round so that a fresh reading differs from the kept one: the charging case began
        // with OnBattery false and mains true, and now has to read mains false, which equals
        // c.onBattery.
        upower.mock.updateProperties(MockUPower::kPath, MockUPower::kService, {{"OnBattery", !c.onBattery}});
        // Reads are repeated until the new value shows, so one that still gives the kept reading
        // does no harm. Dereferencing is sound because a last reading exists by now.
        if (c.expected->hasBattery)
            EXPECT_TRUE(waitUntil([&] { return source.read()->onMains == c.onBattery; })) << c.name << ": read afresh";
    }
}

// With no earlier reading to fall back on, a timeout gives no value, and the source must still
// recover from it.
TEST(UPowerPowerSource, AFirstReadThatTimesOutReadsNothing)
{
    PrivateBus bus;
    MockUPower upower(bus, false, {{"battery_BAT0", {FakeUPower::kBattery, true, 80, FakeUPower::kDischarging}}});
    ASSERT_TRUE(upower.mock.isServing());
    UPowerPowerSource source(bus.connection(), kShortTimeoutMs);
    QTemporaryDir folder;
    const QString release = folder.filePath(QStringLiteral("release"));
    upower.mock.stallUntil(release, bus.connection());
    EXPECT_EQ(source.read(), std::nullopt);
    QFile(release).open(QIODevice::WriteOnly);
    // The battery is discharging while OnBattery is false, so mains is expected true: the daemon's
    // property decides, not the battery's state.
    EXPECT_EQ(source.read(), battery(80, 100, false, true));
}
