// System services' answers as the program turns them into its model, from JSON bytes (see
// FuzzVariant.h for typed keys): {"sysfs": {supply: {attribute: text}}, "upower": {"daemon":
// {…}, "devices": [{…}]}, "bluez": {path: {interface: {…}}}, "modems": {path: {interface:
// {…}}}, "call": {…}, "location": {…}}. The power_supply folders are written as files, read by
// the battery's and the Bluetooth headsets' readers alike.
#include "FuzzSetup.h"
#include "FuzzVariant.h"
#include "core/JSON.h"
#include "core/Scheduler.h"
#include "platform/BluezBluetoothBackend.h"
#include "platform/GeoClueLocationProvider.h"
#include "platform/ModemManagerCallService.h"
#include "platform/Platform.h"
#include "platform/PowerSourceLinux.h"
#include "services/BatteryMonitor.h"
#include "services/BluetoothController.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>

namespace {

// Folders and files written per input, so one cannot fill the disk.
constexpr int kMostSupplies = 8;
// Applies to each modem separately, so an input with several modems can still read more than eight
// calls in all.
constexpr int kMostCalls = 8;

// Hands the battery monitor whatever reading publishBattery last stored, so one input can be
// published twice, from the power_supply files and then from the UPower answer. An empty optional
// stands for a source that has no reading.
class FuzzPower final : public PowerSource
{
public:
    std::optional<PowerReading> next;
    std::optional<PowerReading> read() override { return next; }
    // The handler is dropped, so a new reading is never announced: refresh() has to follow each
    // change of next.
    void setChangeHandler(std::function<void()>) override { }
};

// Plays the Bluetooth layer from two fields that the target fills before it refreshes the
// controller: the snapshot from the bluez answer, the levels from the power_supply files.
class FuzzBluetooth final : public BluetoothBackend
{
public:
    BluetoothSnapshot snapshot;
    QHash<QString, int> levels;
    // Answered at once: the fuzzer reads the controller right after asking.
    void read(Reading done) override { done(Read::success(snapshot)); }
    QHash<QString, int> kernelBatteryLevels() override { return levels; }
    void setChangeHandler(std::function<void()>) override { }
    // Returns false and drops the completion without calling it, as disconnectDevice does.
    bool connectDevice(const QString &, Completion) override { return false; }
    bool disconnectDevice(const QString &, Completion) override { return false; }
};

// Calls abort rather than using assert, so the check also holds in builds with NDEBUG.
void expect(bool holds)
{
    if (!holds)
        std::abort();
}

void writeSupplies(const QString &root, const QJsonObject &supplies)
{
    // The folder outlives one input, so supplies left by the previous one would otherwise mix into
    // this one and a failure could not be repeated from its input alone.
    QDir(root).removeRecursively();
    (void)QDir().mkpath(root);
    int count = 0;
    // The count goes up for skipped names too: if three of the first eight keys are refused, at
    // most five folders are made and the ninth key is not looked at.
    for (auto it = supplies.constBegin(); it != supplies.constEnd() && count < kMostSupplies; ++it, ++count) {
        const QString name = it.key();
        // The key becomes one path component below root. A slash could lead elsewhere, ".." is
        // root's parent, and an empty name or "." is root itself.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
            || name == QLatin1String(".."))
            continue;
        const QDir supply(root + QLatin1Char('/') + name);
        if (!QDir().mkpath(supply.path()))
            continue;
        // A value that is not an object gives an empty one here, which leaves a supply folder with
        // no attributes.
        const QJsonObject attributes = it.value().toObject();
        for (const char *attribute : {"type", "scope", "online", "present", "capacity", "energy_now", "energy_full",
                 "charge_now", "charge_full", "status"}) {
            // An absent key writes no file, while a null one writes an empty file, so the readers
            // meet both cases.
            const QJsonValue value = attributes.value(QLatin1String(attribute));
            if (value.isUndefined())
                continue;
            QFile file(supply.filePath(QString::fromLatin1(attribute)));
            // Numbers and text both end up as text: 85 and "85" write the same two bytes.
            if (file.open(QIODevice::WriteOnly))
                file.write(value.toVariant().toString().toUtf8());
        }
    }
}

// The battery as the monitor publishes it from one reading.
void publishBattery(FuzzPower &power, const std::optional<PowerReading> &reading)
{
    power.next = reading;
    BatteryMonitor::shared().refresh();
    // Must hold for an empty reading as well, since both callers may pass one that carries no
    // battery.
    expect(BatteryMonitor::shared().percentage() >= 0 && BatteryMonitor::shared().percentage() <= 100);
}

} // namespace

QB_FUZZ_TARGET({
    static QTemporaryDir folder;
    static const QString supplies = folder.filePath(QStringLiteral("power_supply"));
    static FuzzPower &power = *[] {
        // Made before the shared controllers, so it is gone only after them at exit.
        (void)Scheduler::shared();
        // Ownership moves to Platform, and the raw pointer stays usable only while this layer
        // remains installed.
        auto layer = std::make_unique<FuzzPower>();
        FuzzPower *kept = layer.get();
        Platform::shared().install<PowerSource>(std::move(layer));
        return kept;
    }();
    static FuzzBluetooth &bluetooth = *[] {
        auto layer = std::make_unique<FuzzBluetooth>();
        FuzzBluetooth *kept = layer.get();
        Platform::shared().install<BluetoothBackend>(std::move(layer));
        return kept;
    }();
    // Not connected: only its power_supply reader is used.
    static BluezBluetoothBackend bluez(QDBusConnection(QStringLiteral("fuzz")), supplies);

    const QJsonObject answers = JSON::parse(input).raw().value_or(QJsonValue()).toObject();

    writeSupplies(supplies, answers.value(QLatin1String("sysfs")).toObject());
    SysfsPowerSource sysfs(supplies);
    publishBattery(power, sysfs.read());

    const QJsonObject upower = answers.value(QLatin1String("upower")).toObject();
    const QVariantMap daemon = FuzzVariant::properties(upower.value(QLatin1String("daemon")));
    std::optional<PowerReading> reading = PowerReading {};
    for (const QJsonValue &device : upower.value(QLatin1String("devices")).toArray()) {
        // The first device that yields a battery wins. With none, the default PowerReading set
        // above is published, not an empty optional.
        if (const auto battery = UPowerPowerSource::batteryReading(daemon, FuzzVariant::properties(device))) {
            reading = battery;
            break;
        }
    }
    publishBattery(power, reading);

    bluetooth.snapshot
        = BluezBluetoothBackend::snapshotOf(FuzzVariant::managedObjects(answers.value(QLatin1String("bluez"))));
    bluetooth.levels = bluez.kernelBatteryLevels();
    BluetoothController::shared().refresh();
    for (const BluetoothDeviceInfo &device : BluetoothController::shared().devices())
        expect(!device.battery || (*device.battery >= 1 && *device.battery <= 100));

    const QVariantMap callProperties = FuzzVariant::properties(answers.value(QLatin1String("call")));
    for (const auto &modem :
        ModemManagerCallService::modemsOf(FuzzVariant::managedObjects(answers.value(QLatin1String("modems"))))) {
        for (qsizetype i = 0; i < modem.calls.size() && i < kMostCalls; ++i) {
            // The input carries a single "call" object, so every call path of every modem is read
            // with the same properties.
            const auto call = ModemManagerCallService::callOf(modem.calls.at(i), callProperties, modem.operatorName);
            (void)ModemManagerCallService::describe(call.path, call.number, call.operatorName);
        }
    }

    if (const auto fix
        = GeoClueLocationProvider::coordinateOf(FuzzVariant::properties(answers.value(QLatin1String("location")))))
        expect(std::abs(fix->latitude) <= 90 && std::abs(fix->longitude) <= 180);
})
