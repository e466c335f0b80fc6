// The BlueZ backend against python3-dbusmock's bluez5 template on a private bus, and the
// kernel's HID battery folders.
#include "platform/BluezBluetoothBackend.h"
#include "support/BluezMock.h"
#include "support/OwnWait.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A bus of its own with the BlueZ mock on it for each test. The mock is built on the bus, so bus
// is declared first and destroyed last.
class BluezBackend : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // In SetUp rather than a constructor, because a failed ASSERT here keeps the test body
        // from running.
        ASSERT_TRUE(bus.isRunning());
        ASSERT_TRUE(bluez.isServing());
    }

    PrivateBus bus;
    BluezMock bluez {bus};
};

// What a read hands on, once it does.
std::optional<BluetoothSnapshot> readNow(BluezBluetoothBackend &backend)
{
    std::optional<BluetoothSnapshot> read;
    backend.read([&](const BluetoothBackend::Read &answer) {
        // An error leaves the result empty, so the wait below runs to its limit and the caller
        // gets nullopt.
        if (answer)
            read = answer.value();
    });
    waitUntil([&] { return read.has_value(); });
    return read;
}

} // namespace

TEST_F(BluezBackend, ReadsTheAdapterAndOnlyPairedDevicesWithTheirFields)
{
    const QString zed = bluez.addPairedDevice("11:22:33:44:55:66", "Zed Speaker", 0x240418);
    bluez.setConnected(zed, true);
    bluez.setBattery(zed, 45);
    bluez.addPairedDevice("AA:BB:CC:DD:EE:01", "Alpha Mouse", 0x2580);
    BluezBluetoothBackend backend(bus.connection());

    std::optional<BluetoothSnapshot> read;
    backend.read([&](const BluetoothBackend::Read &answer) { read = answer.value(); });
    // The answer arrives through the event loop, which first runs in the wait below.
    EXPECT_FALSE(read) << "the main thread does not wait for BlueZ's answer";
    ASSERT_TRUE(waitUntil([&] { return read.has_value(); }));
    const BluetoothSnapshot snapshot = *read;
    EXPECT_TRUE(snapshot.hasAdapter);
    EXPECT_TRUE(snapshot.isPoweredOn);
    ASSERT_EQ(snapshot.devices.size(), 2);
    // The address must be one of the two added above, since the match is dereferenced directly.
    // Looking devices up by address keeps the checks free of their order.
    const auto find = [&](const QString &address) {
        return *std::find_if(snapshot.devices.cbegin(), snapshot.devices.cend(),
            [&](const BluetoothPairedDevice &device) { return device.address == address; });
    };
    const BluetoothPairedDevice speaker = find("11:22:33:44:55:66");
    EXPECT_EQ(speaker.name, "Zed Speaker");
    EXPECT_TRUE(speaker.isConnected);
    EXPECT_EQ(speaker.classOfDevice, 0x240418u);
    EXPECT_EQ(speaker.batteryPercentage, 45);
    const BluetoothPairedDevice mouse = find("AA:BB:CC:DD:EE:01");
    EXPECT_FALSE(mouse.isConnected);
    // A device that reports no battery has no value, rather than 0 percent.
    EXPECT_EQ(mouse.batteryPercentage, std::nullopt);
}

TEST_F(BluezBackend, ConnectCallsTheDeviceOnceAndReportsItsFailure)
{
    const QString mouse = bluez.addPairedDevice("AA:BB:CC:DD:EE:01", "Alpha Mouse");
    BluezBluetoothBackend backend(bus.connection());
    // Lets the backend see the mouse before it is asked to connect it.
    ASSERT_TRUE(readNow(backend));

    std::optional<bool> outcome;
    // The return value says that the call was started; how it ended comes through the callback.
    ASSERT_TRUE(backend.connectDevice("AA:BB:CC:DD:EE:01", [&](bool ok) { outcome = ok; }));
    EXPECT_FALSE(outcome) << "the answer comes later, never from inside the call";
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(*outcome);
    EXPECT_EQ(bluez.callCount(mouse, "Connect"), 1);

    bluez.failMethod(mouse, "Connect", "org.bluez.Error.Failed");
    // Without this the earlier success would end the next wait at once.
    outcome.reset();
    ASSERT_TRUE(backend.connectDevice("AA:BB:CC:DD:EE:01", [&](bool ok) { outcome = ok; }));
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(*outcome);

    // An address that matches no device is turned down by the return value.
    EXPECT_FALSE(backend.connectDevice("FF:FF:FF:FF:FF:FF", [](bool) {}));
}

TEST_F(BluezBackend, PowerAndConnectionChangesCallTheHandler)
{
    const QString mouse = bluez.addPairedDevice("AA:BB:CC:DD:EE:01", "Alpha Mouse");
    BluezBluetoothBackend backend(bus.connection());
    int changes = 0;
    backend.setChangeHandler([&] { ++changes; });
    // This call waits for the bus to reply. The bus takes a connection's messages in order, so the
    // subscriptions sent before it are in force by then, and the first change cannot slip past
    // them.
    bus.connection().interface()->isServiceRegistered(QStringLiteral("org.bluez")); // the match rules are in place

    bluez.setPowered(false);
    // At least one, as a single change may be announced by more than one signal.
    ASSERT_TRUE(waitUntil([&] { return changes >= 1; }));
    // The handler carries no data, so the new state is read afresh.
    EXPECT_FALSE(readNow(backend).value().isPoweredOn);
    bluez.setConnected(mouse, true);
    ASSERT_TRUE(waitUntil([&] { return changes >= 2; }));
    // value(0) gives a default device when the list is empty, so the check fails instead of
    // crashing.
    EXPECT_TRUE(readNow(backend).value().devices.value(0).isConnected);
}

TEST(BluezBackendWithoutService, NoBlueZOrNoBusAnswersAtOnceWithNoAdapter)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    const OwnWait wait(QCoreApplication::applicationPid());
    BluezBluetoothBackend onEmptyBus(bus.connection());
    EXPECT_EQ(readNow(onEmptyBus), BluetoothSnapshot {});
    // No connection was ever opened under this name, so Qt hands back one that is not connected.
    BluezBluetoothBackend noBus(QDBusConnection(QStringLiteral("never-connected")));
    EXPECT_EQ(readNow(noBus), BluetoothSnapshot {});
    EXPECT_FALSE(noBus.connectDevice("AA", [](bool) {}));
    // One limit covers both reads and the refused connect, so none of them may sit out a D-Bus
    // timeout.
    EXPECT_LT(wait.ownMs(), 400) << wait.elapsedMs() << " ms in all";
}

TEST(BluezBackendKernelBatteries, ReadsTheHidBatteryFoldersByAddress)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Lays out <root>/<name>/capacity like the kernel's power supply folders. The file closes when
    // the lambda returns, so its bytes are on disk before the backend reads them.
    const auto supply = [&](const QString &name, const QByteArray &capacity) {
        QDir(root.path()).mkpath(name);
        QFile file(root.filePath(name + "/capacity"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(capacity);
    };
    // Only this one counts: its name holds an address, and "35" is read despite the line break.
    // The second has an address but no number, and BAT0 has a number but no address.
    supply("hid-aa:bb:cc:11:22:33-battery", "35\n");
    supply("hid-11:22:33:44:55:66-battery", "not a number\n");
    supply("BAT0", "80\n");
    // The levels come from the folder alone, so no working bus is needed.
    BluezBluetoothBackend backend(QDBusConnection(QStringLiteral("never-connected")), root.path());
    EXPECT_EQ(backend.kernelBatteryLevels(), (QHash<QString, int> {{"aa:bb:cc:11:22:33", 35}}));
}
