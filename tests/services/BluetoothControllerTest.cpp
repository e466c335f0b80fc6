// The Bluetooth controller over a fake backend: symbols, order, batteries, status of attempts.
#include "services/BluetoothController.h"
#include "platform/Platform.h"
#include "support/FakeBluetoothBackend.h"
#include "support/Wait.h"

#include <QCollator>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Builds a device as a backend would report it. The name is read as UTF-8 because some tests use
// accented letters; a class of 0 and no battery stand for values the backend did not give. The
// alias stays empty unless a test sets it.
BluetoothPairedDevice paired(
    const char *address, const char *name, bool connected, quint32 cod = 0, std::optional<int> battery = std::nullopt)
{
    BluetoothPairedDevice device;
    device.address = QString::fromLatin1(address);
    device.name = QString::fromUtf8(name);
    device.isConnected = connected;
    device.classOfDevice = cod;
    device.batteryPercentage = battery;
    return device;
}

QStringList names(const QList<BluetoothDeviceInfo> &devices)
{
    QStringList out;
    for (const BluetoothDeviceInfo &device : devices)
        out << device.name;
    return out;
}

// Gives the shared controller a fake backend whose snapshot, failures and answers the tests
// control. A refresh is answered at once unless a test sets answerLater.
class BluetoothControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BluetoothController::resetSharedForTesting();
        auto backend = std::make_unique<FakeBluetoothBackend>();
        // Taken before the move, which leaves the unique pointer empty. The platform owns the
        // backend from then on, so this pointer is good until TearDown() clears the platform.
        fake = backend.get();
        Platform::shared().install<BluetoothBackend>(std::move(backend));
    }
    void TearDown() override
    {
        BluetoothController::resetSharedForTesting();
        Platform::shared().clear();
    }
    // Looks the controller up on each call, so a test that resets the shared one gets the new one
    // next time.
    BluetoothController &controller() { return BluetoothController::shared(); }

    FakeBluetoothBackend *fake = nullptr;
};

} // namespace

TEST(BluetoothDeviceSymbol, NamesDecideFirstThenTheDeviceClass)
{
    // A name match beats the class: "Office Mouse Speaker" is a mouse although class 4 means
    // audio, and although "Speaker" has a symbol of its own. The "Widget" rows match no name, so
    // the major class decides, refined by the minor one for audio (4) and peripherals (5); 0 and 8
    // fall through to the generic symbol.
    const struct
    {
        const char *name;
        quint32 major;
        quint32 minor;
        const char *symbol;
    } cases[] = {
        {"Beats Studio Buds", 4, 6, "beats.earphones"},
        {"Beats Solo", 0, 0, "beats.headphones"},
        {"My AIRPODS Pro", 0, 0, "airpodspro"},
        {"AirPods Max", 0, 0, "airpodsmax"},
        {"Magic Keyboard with Touch ID", 0, 0, "keyboard.fill"},
        {"Office Mouse Speaker", 4, 0, "computermouse.fill"},
        {"Zed Speaker", 0, 0, "hifispeaker.fill"},
        {"Pro Gamepad", 0, 0, "gamecontroller.fill"},
        {"Magic Trackpad", 5, 0x20, "computermouse.fill"},
        {"Widget", 5, 0x30, "keyboard.fill"},
        {"Widget", 5, 0, "gamecontroller.fill"},
        {"Widget", 4, 1, "headphones"},
        {"Widget", 4, 6, "headphones"},
        {"Widget", 4, 2, "hifispeaker.fill"},
        {"Widget", 1, 3, "laptopcomputer"},
        {"Widget", 2, 0, "iphone"},
        {"Widget", 6, 0, "printer.fill"},
        {"Widget", 7, 0, "applewatch"},
        {"Widget", 0, 0, "dot.radiowaves.left.and.right"},
        {"Widget", 8, 0, "dot.radiowaves.left.and.right"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BluetoothDeviceInfo::symbol(QString::fromUtf8(c.name), c.major, c.minor), c.symbol)
            << c.name << " " << c.major << "/" << c.minor;
}

TEST_F(BluetoothControllerTest, ClassOfDeviceSplitsIntoMajorAndMinor)
{
    // 0x240404: audio/video (4), wearable headset (minor 1); 0x2580: peripheral (5), pointing (0x20).
    fake->snapshot.devices = {paired("AA:00:00:00:00:01", "Alpha", false, 0x240404),
        paired("AA:00:00:00:00:02", "Beta", false, 0x2580), paired("AA:00:00:00:00:03", "Low Energy", false, 0)};
    controller().refresh();
    const auto &devices = controller().devices();
    // An ASSERT, since indexing a shorter list below would be invalid. The devices are unconnected
    // and already in name order, so their positions match the snapshot.
    ASSERT_EQ(devices.size(), 3);
    // The minor class is bits 2 to 7 and the major class bits 8 to 12. For 0x240404, shifting by 8
    // and masking with 0x1f gives 4, and shifting by 2 and masking with 0x3f gives 1; the higher
    // service bits drop out. For 0x2580 the same steps give 5 and 0x20.
    EXPECT_EQ(std::pair(devices[0].majorClass, devices[0].minorClass), std::pair(4u, 1u));
    EXPECT_EQ(std::pair(devices[1].majorClass, devices[1].minorClass), std::pair(5u, 0x20u));
    EXPECT_EQ(devices[1].symbol(), "computermouse.fill");
    EXPECT_EQ(std::pair(devices[2].majorClass, devices[2].minorClass), std::pair(0u, 0u));
}

TEST_F(BluetoothControllerTest, ConnectedComeFirstThenNamesCaseInsensitively)
{
    fake->snapshot.devices = {paired("AA:01", "Alpha Mouse", false), paired("AA:02", "Zed Speaker", true),
        paired("AA:03", "beta", true), paired("AA:04", "Alpha", true), paired("AA:05", "aardvark", false)};
    controller().refresh();
    // A plain character comparison would put "Zed Speaker" before "beta" and "Alpha Mouse" before
    // "aardvark", since capitals sort ahead of small letters.
    EXPECT_EQ(names(controller().devices()), (QStringList {"Alpha", "beta", "Zed Speaker", "aardvark", "Alpha Mouse"}));
    EXPECT_EQ(controller().connectedCount(), 3);
}

// The names' collation keys are kept from one read to the next: a read that adds, renames or
// drops devices sorts as a first read would, and keeps only the keys of the names it holds.
TEST_F(BluetoothControllerTest, ReadsOneAfterAnotherSortAsAFirstReadWould)
{
    // The second read connects "beta" and adds two devices; the third drops three addresses, adds
    // one and changes the case of a kept name, which needs a key of its own.
    const QList<QList<BluetoothPairedDevice>> reads = {
        {paired("AA:01", "Alpha Mouse", false), paired("AA:02", "Zed Speaker", true), paired("AA:03", "beta", false)},
        {paired("AA:01", "Alpha Mouse", false), paired("AA:02", "Zed Speaker", true), paired("AA:03", "beta", true),
            paired("AA:04", "alpha", false), paired("AA:05", "Émile", false)},
        {paired("AA:02", "zed speaker", false), paired("AA:05", "Émile", true), paired("AA:06", "Beta", false)},
    };
    // Lives across the loop as the controller's own keys do, so later rounds start with keys from
    // the round before.
    BluetoothController::SortKeys keys;
    for (const QList<BluetoothPairedDevice> &read : reads) {
        fake->snapshot.devices = read;
        controller().refresh();
        // As the collator compares the names, case aside.
        QList<BluetoothDeviceInfo> fresh = controller().devices();
        // Reversed so that the sort has work to do. No two names within a read are equal apart
        // from case, so there are no ties whose order could depend on the input.
        std::reverse(fresh.begin(), fresh.end());
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(fresh.begin(), fresh.end(), [&](const BluetoothDeviceInfo &a, const BluetoothDeviceInfo &b) {
            return a.isConnected != b.isConnected ? a.isConnected : collator.compare(a.name, b.name) < 0;
        });
        EXPECT_EQ(names(controller().devices()), names(fresh));
        QList<BluetoothDeviceInfo> again = controller().devices();
        std::reverse(again.begin(), again.end());
        BluetoothController::sort(again, keys);
        EXPECT_EQ(names(again), names(fresh));
        // Both lists are sorted before comparing because the order of the keys means nothing.
        // After the third read "Zed Speaker" must be gone and "zed speaker" present.
        QStringList held = keys.keys();
        held.sort();
        QStringList shown = names(fresh);
        shown.sort();
        EXPECT_EQ(held, shown) << "only the names read last keep a key";
    }
    // "Émile" leads because it is the connected one, not because of its name.
    EXPECT_EQ(names(controller().devices()), (QStringList {"Émile", "Beta", "zed speaker"}));
}

TEST_F(BluetoothControllerTest, NamesFallBackToTheAliasThenUnknown)
{
    // An empty name is what makes the alias count; the second device has neither and gets the
    // fixed text.
    BluetoothPairedDevice aliasOnly = paired("AA:01", "", false);
    aliasOnly.alias = QStringLiteral("Desk Keys");
    fake->snapshot.devices = {aliasOnly, paired("AA:02", "", false)};
    controller().refresh();
    EXPECT_EQ(names(controller().devices()), (QStringList {"Desk Keys", "Unknown Device"}));
}

TEST_F(BluetoothControllerTest, BatteryOnlyForConnectedDevicesFromBlueZElseTheKernel)
{
    fake->snapshot.devices
        = {paired("AA:BB:CC:11:22:01", "A BlueZ", true, 0, 45), paired("AA:BB:CC:11:22:02", "B Kernel", true),
            paired("AA:BB:CC:11:22:03", "C Too Much", true, 0, 250), paired("AA:BB:CC:11:22:04", "D Zero", true, 0, 0),
            paired("AA:BB:CC:11:22:05", "E Away", false, 0, 80), paired("AA:BB:CC:11:22:06", "F None", true)};
    // The kernel's addresses differ in case and separator from the backend's, so they match only
    // after normalise() has reduced both to bare lower-case digits.
    fake->kernelLevels = {{"aa:bb:cc:11:22:02", 35}, {"AA-BB-CC-11-22-05", 60}};
    controller().refresh();
    std::map<QString, std::optional<int>> battery;
    for (const BluetoothDeviceInfo &device : controller().devices())
        battery[device.name] = device.battery;
    EXPECT_EQ(battery["A BlueZ"], 45);
    EXPECT_EQ(battery["B Kernel"], 35);
    // 250 is capped at 100.
    EXPECT_EQ(battery["C Too Much"], 100);
    // Zero is treated as no reading, not as an empty battery.
    EXPECT_EQ(battery["D Zero"], std::nullopt);
    // Both sources have a level for this address, 80 and 60, and both are ignored because the
    // device is not connected.
    EXPECT_EQ(battery["E Away"], std::nullopt);
    EXPECT_EQ(battery["F None"], std::nullopt);
    // One kernel read serves the whole list, however many devices lack a level.
    EXPECT_EQ(fake->kernelReads, 1);
    EXPECT_EQ(BluetoothController::normalise("AA-BB-CC-11-22-33"), "aabbcc112233");
    EXPECT_EQ(BluetoothController::normalise("aa:bb:cc:11:22:33"), "aabbcc112233");
}

TEST_F(BluetoothControllerTest, RadioOffStillListsThePairedDevicesAndNoAdapterIsOff)
{
    // The first flag is the adapter, the second the radio.
    fake->snapshot = {true, false, {paired("AA:01", "Alpha", false)}};
    controller().refresh();
    EXPECT_FALSE(controller().isPoweredOn());
    EXPECT_TRUE(controller().hasAdapter());
    EXPECT_EQ(controller().devices().size(), 1);

    // A successful read that finds no adapter does empty the list, unlike a failed read, which
    // keeps it.
    fake->snapshot = {};
    controller().refresh();
    EXPECT_FALSE(controller().isPoweredOn());
    EXPECT_FALSE(controller().hasAdapter());
    EXPECT_TRUE(controller().devices().isEmpty());
}

TEST_F(BluetoothControllerTest, StartSubscribesOnceAndChangeNoticesRefresh)
{
    // The subscription comes with start(), so a controller that has not been started hears no
    // notices.
    EXPECT_FALSE(fake->changed);
    controller().start();
    ASSERT_TRUE(fake->changed);
    EXPECT_EQ(fake->reads, 1);
    controller().start();
    // A second start reads again, and the notice below costs one further read.
    EXPECT_EQ(fake->reads, 2);
    fake->snapshot.devices = {paired("AA:01", "Alpha", true)};
    fake->changed();
    EXPECT_EQ(fake->reads, 3);
    EXPECT_EQ(controller().connectedCount(), 1);
}

TEST_F(BluetoothControllerTest, ChangesHeardDuringAReadAreReadOnceAfterIt)
{
    // A device added is told as several notices: each must not start a read of thousands.
    fake->answerLater = true;
    controller().start();
    ASSERT_EQ(fake->reads, 1);
    EXPECT_TRUE(controller().isRefreshing());
    fake->snapshot.devices = {paired("AA:01", "Alpha", true)};
    for (int notice = 0; notice < 3; ++notice)
        fake->changed();
    EXPECT_EQ(fake->reads, 1) << "a read was started while one was under way";
    // The device is already in the snapshot, but the first read has not been answered, so nothing
    // can be listed yet.
    EXPECT_TRUE(controller().devices().isEmpty());

    // Three notices have left one pending read behind: the first answer starts it, giving two
    // reads and not four.
    fake->answerReads();
    EXPECT_EQ(fake->reads, 2) << "the notices heard meanwhile are read once";
    // Answering the second read finds nothing pending, so the chain stops and refreshing ends.
    fake->answerReads();
    EXPECT_EQ(fake->reads, 2);
    EXPECT_EQ(controller().connectedCount(), 1);
    EXPECT_FALSE(controller().isRefreshing());
}

// Thousands of devices are listed off the main thread: the read stays under way until its list
// is shown, in the order a few get, and changes heard meanwhile are read once after it.
TEST_F(BluetoothControllerTest, ThousandsAreListedOffThisThreadInTheOrderAFewGet)
{
    QList<BluetoothPairedDevice> many;
    for (int i = 0; i < 1000; ++i) {
        // 7919 shares no factor with 1000, so the products modulo 1000 run through 0 to 999 once,
        // in mixed order: 1 gives 919, 2 gives 838. Four digits with leading zeros make text order
        // agree with number order.
        const QByteArray number = QByteArray::number((i * 7919) % 1000).rightJustified(4, '0');
        // The alternating capital makes a case-sensitive sort come out differently.
        const QByteArray name = (i % 2 ? "headset " : "Headset ") + number;
        many << paired(("AA:" + number).constData(), name.constData(), i % 3 == 0);
    }
    fake->snapshot.devices = many;
    controller().refresh();
    // The fake has already answered, so what is still running is the listing, and it must count as
    // part of the refresh.
    EXPECT_TRUE(controller().isRefreshing());
    EXPECT_FALSE(controller().hasRead()) << "nothing is claimed before the list is shown";
    controller().refresh();
    EXPECT_EQ(fake->reads, 1) << "a read was started while one was being listed";

    ASSERT_TRUE(waitUntil([&] { return !controller().isRefreshing(); }));
    EXPECT_EQ(fake->reads, 2) << "the refresh asked meanwhile is read once after it";
    // The multiples of three from 0 to 999 are connected: 999 / 3 + 1 = 334.
    EXPECT_EQ(controller().connectedCount(), 334);
    // As the same devices read a few at a time, each run sorted on this thread, would be.
    QList<BluetoothDeviceInfo> expected = controller().devices();
    std::reverse(expected.begin(), expected.end());
    // Sorted without a key store passed in, on this thread, to compare with the order that came
    // from the pool.
    BluetoothController::sort(expected);
    EXPECT_EQ(names(controller().devices()), names(expected));
    // Comes from i = 0, which is even, a multiple of three and gives number 0: capitalised,
    // connected and first by name.
    EXPECT_EQ(controller().devices().first().name, "Headset 0000");
    EXPECT_TRUE(controller().devices().first().isConnected);
}

TEST_F(BluetoothControllerTest, AFailedConnectNamesTheDeviceUntilTheNextAttemptStarts)
{
    fake->snapshot.devices = {paired("AA:01", "Desk Speaker", false), paired("AA:02", "Alpha", true)};
    controller().refresh();
    // Connected devices come first, so the speaker is last. It is copied, as later refreshes
    // replace the list.
    const BluetoothDeviceInfo speaker = controller().devices().last();
    controller().connect(speaker);
    EXPECT_EQ(controller().connectingAddress(), "AA:01");
    EXPECT_TRUE(controller().isBusy("AA:01"));
    fake->finish("AA:01", false);
    EXPECT_EQ(controller().lastError(), "Couldn't connect to Desk Speaker.");
    EXPECT_EQ(controller().connectingAddress(), std::nullopt);
    EXPECT_FALSE(controller().isBusy("AA:01"));

    // A refresh keeps the message; a disconnect starting clears it, and its failure sets none.
    controller().refresh();
    EXPECT_TRUE(controller().lastError());
    // The first device is "Alpha", the connected one.
    controller().disconnect(controller().devices().first());
    EXPECT_EQ(controller().lastError(), std::nullopt);
    fake->finish("AA:02", false);
    EXPECT_EQ(controller().lastError(), std::nullopt);
    EXPECT_EQ(fake->calls, (QStringList {"Connect AA:01", "Disconnect AA:02"}));
}

TEST_F(BluetoothControllerTest, AnUnknownDeviceChangesNothing)
{
    fake->snapshot.devices = {paired("AA:01", "Desk Speaker", false)};
    controller().refresh();
    controller().connect(controller().devices().first());
    fake->finish("AA:01", false);
    // A message must be standing, because an attempt that really started would clear it. That
    // makes the checks below able to tell a refused call from a started one.
    ASSERT_TRUE(controller().lastError());

    BluetoothDeviceInfo gone;
    gone.address = QStringLiteral("FF:FF");
    gone.name = QStringLiteral("Gone");
    int changes = 0;
    QObject::connect(&controller(), &BluetoothController::willChange, [&] { ++changes; });
    controller().connect(gone);
    // The address is not in the list, so the call has to end before it touches the status or
    // announces a change.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(controller().lastError(), "Couldn't connect to Desk Speaker.");
    EXPECT_EQ(controller().connectingAddress(), std::nullopt);
}

TEST_F(BluetoothControllerTest, AnAttemptThatEndsUnblocksOnlyItsOwnDevice)
{
    fake->snapshot.devices = {paired("AA:01", "Alpha", false), paired("AA:02", "Beta", false)};
    controller().refresh();
    controller().connect(controller().devices().at(0));
    controller().connect(controller().devices().at(1));
    // With two attempts running, the latest is the one shown as connecting.
    EXPECT_EQ(controller().connectingAddress(), "AA:02");

    fake->finish("AA:02", true);
    EXPECT_TRUE(controller().isBusy("AA:01"));
    EXPECT_FALSE(controller().isBusy("AA:02"));
    // When the newer attempt ends, the display goes back to the older one, which is still running,
    // instead of to nothing.
    EXPECT_EQ(controller().connectingAddress(), "AA:01");

    fake->finish("AA:01", true);
    EXPECT_FALSE(controller().isBusy("AA:01"));
    EXPECT_EQ(controller().connectingAddress(), std::nullopt);
}

// A read the service does not answer in time says nothing about the adapter or the devices:
// they stay as last read, whatever they were, and the status says what happened until a read
// succeeds again.
TEST_F(BluetoothControllerTest, AFailedReadKeepsTheLastStateAndSaysWhy)
{
    const QString failure = QStringLiteral("Bluetooth did not answer in time");
    const struct
    {
        const char *name;
        // The "no adapter" row equals the controller's empty state, so there the message is what
        // shows the failure.
        BluetoothSnapshot before;
    } cases[] = {
        {"devices, one connected",
            {true, true, {paired("AA:01", "Alpha", true, 0, 80), paired("AA:02", "Beta", false)}}},
        {"the radio off", {true, false, {paired("AA:01", "Alpha", false)}}},
        {"no adapter", {}},
    };
    for (const auto &c : cases) {
        // The fake backend stays installed, so the new controller works with the same one; start()
        // then subscribes it to the notices.
        BluetoothController::resetSharedForTesting();
        fake->readFailure.reset();
        fake->snapshot = c.before;
        controller().start();
        const QList<BluetoothDeviceInfo> devices = controller().devices();
        const bool poweredOn = controller().isPoweredOn();
        const bool hasAdapter = controller().hasAdapter();

        fake->readFailure = failure;
        // Emptied together with the failure: a controller that used the snapshot in spite of the
        // failure would lose its devices and fail the comparison.
        fake->snapshot = {};
        // Two failures in a row, so that the second does not disturb the kept state either.
        for (int notice = 0; notice < 2; ++notice)
            fake->changed();
        EXPECT_EQ(controller().devices(), devices) << c.name;
        EXPECT_EQ(controller().isPoweredOn(), poweredOn) << c.name;
        EXPECT_EQ(controller().hasAdapter(), hasAdapter) << c.name;
        EXPECT_EQ(controller().lastError(), failure) << c.name;
        EXPECT_FALSE(controller().isRefreshing()) << c.name;

        fake->readFailure.reset();
        fake->snapshot = c.before;
        // The next successful read removes the message that a failed read had set.
        fake->changed();
        EXPECT_EQ(controller().lastError(), std::nullopt) << c.name;
        EXPECT_EQ(controller().devices(), devices) << c.name;
    }
}

TEST_F(BluetoothControllerTest, AFailedFirstReadSaysWhyAndClaimsNothing)
{
    fake->readFailure = QStringLiteral("Bluetooth did not answer in time");
    controller().start();
    // Without a successful read the empty list is not a finding, and hasRead() lets a caller tell
    // the two apart.
    EXPECT_FALSE(controller().hasRead());
    EXPECT_EQ(controller().lastError(), "Bluetooth did not answer in time");
    EXPECT_TRUE(controller().devices().isEmpty());
}

TEST_F(BluetoothControllerTest, AFailedReadLeavesAFailedConnectsMessageInPlace)
{
    fake->snapshot.devices = {paired("AA:01", "Desk Speaker", false)};
    controller().refresh();
    fake->readFailure = QStringLiteral("Bluetooth did not answer in time");
    controller().refresh();
    // The failed refresh kept the list, so there is still a first device to connect.
    controller().connect(controller().devices().first());
    EXPECT_EQ(controller().lastError(), std::nullopt) << "an attempt starting clears the read's failure";
    fake->finish("AA:01", false);
    // The end of the attempt triggers another read, which fails too; its message must not replace
    // the one naming the device.
    EXPECT_EQ(controller().lastError(), "Couldn't connect to Desk Speaker.") << "read again, failing";
    fake->readFailure.reset();
    controller().refresh();
    // A successful read clears the message of a failed read, but not that of a failed connect,
    // which stays until the next attempt starts.
    EXPECT_EQ(controller().lastError(), "Couldn't connect to Desk Speaker.");
}
