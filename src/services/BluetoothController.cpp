/*
 * Turns reads of the Bluetooth backend into a sorted device list and the adapter's state, and
 * publishes them. refresh asks for a read; a failed one goes to keep, a good one to take, which
 * builds the list here or in a background job and passes it to show. m_reading holds from the
 * request until the read fails or its list is shown, and m_readAgain folds requests made in
 * between into one more read. connect and disconnect share attempt, which tracks the busy
 * addresses and ends in a refresh.
 */
#include "services/BluetoothController.h"

#include "core/BackgroundJobs.h"
#include "core/Publish.h"
#include "core/Uuid.h"
#include "platform/BluetoothBackend.h"
#include "platform/Platform.h"

#include <QCollator>
#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <utility>
#include <vector>

// Carries all that a background job produces, so the job need not touch the controller's members.
struct BluetoothController::Listed
{
    bool hasAdapter = false;
    bool isPoweredOn = false;
    QList<BluetoothDeviceInfo> devices;
    // The collation keys of this list's names, which show stores for the next read.
    SortKeys keys;
};

namespace {

// The most devices listed and sorted on the main thread: a read of thousands costs it what a
// read of a few does.
constexpr qsizetype kListHereDevices = 200;

// One rule of the table below. Order matters there: a longer needle such as "magic mouse" must
// stand before the plain "mouse" it contains, or it would never be reached.
struct NameRow
{
    const char *needle;
    const char *alsoNeeds; // tested only once `needle` matched
    const char *symbol;
};

// First match wins, on the lower-cased name.
constexpr NameRow kNameRows[] = {
    {"airpods max", nullptr, "airpodsmax"},
    {"airpods pro", nullptr, "airpodspro"},
    {"airpods", nullptr, "airpods"},
    {"beats", "bud", "beats.earphones"},
    {"beats", nullptr, "beats.headphones"},
    {"magic mouse", nullptr, "magicmouse.fill"},
    {"magic keyboard", nullptr, "keyboard.fill"},
    {"apple watch", nullptr, "applewatch"},
    {"watch", nullptr, "applewatch"},
    {"iphone", nullptr, "iphone"},
    {"ipad", nullptr, "ipad"},
    {"homepod", nullptr, "homepod.fill"},
    {"apple tv", nullptr, "appletvremote.gen4.fill"},
    {"mouse", nullptr, "computermouse.fill"},
    {"keyboard", nullptr, "keyboard.fill"},
    {"bud", nullptr, "earbuds"},
    {"earphone", nullptr, "earbuds"},
    {"headphone", nullptr, "headphones"},
    {"headset", nullptr, "headphones"},
    {"speaker", nullptr, "hifispeaker.fill"},
    {"controller", nullptr, "gamecontroller.fill"},
    {"gamepad", nullptr, "gamecontroller.fill"},
};

// Major classes of the Class of Device, and the peripheral minor bits.
constexpr quint32 kComputer = 1;
constexpr quint32 kPhone = 2;
constexpr quint32 kAudioVideo = 4;
constexpr quint32 kPeripheral = 5;
constexpr quint32 kImaging = 6;
constexpr quint32 kWearable = 7;
// Tested as single bits of the minor class, unlike the audio values below, which are compared
// whole.
constexpr quint32 kKeyboardBit = 0x10;
constexpr quint32 kPointingBit = 0x20;
constexpr quint32 kWearableHeadset = 1;
constexpr quint32 kHeadphones = 6;

QString classSymbol(quint32 major, quint32 minor)
{
    switch (major) {
    case kComputer:
        return QStringLiteral("laptopcomputer");
    case kPhone:
        return QStringLiteral("iphone");
    case kAudioVideo:
        return minor == kWearableHeadset || minor == kHeadphones ? QStringLiteral("headphones")
                                                                 : QStringLiteral("hifispeaker.fill");
    case kPeripheral:
        // The keyboard bit is tested first, so a device with both bits set (0x30) shows as a
        // keyboard.
        if (minor & kKeyboardBit)
            return QStringLiteral("keyboard.fill");
        if (minor & kPointingBit)
            return QStringLiteral("computermouse.fill");
        return QStringLiteral("gamecontroller.fill");
    case kImaging:
        return QStringLiteral("printer.fill");
    case kWearable:
        return QStringLiteral("applewatch");
    default:
        return QStringLiteral("dot.radiowaves.left.and.right");
    }
}

} // namespace

QString BluetoothDeviceInfo::symbol() const
{
    return symbol(name, majorClass, minorClass);
}

QString BluetoothDeviceInfo::symbol(const QString &name, quint32 majorClass, quint32 minorClass)
{
    const QString lower = name.toLower();
    for (const NameRow &row : kNameRows) {
        // The search is case-sensitive on a lowered name, so needles must be written in lower
        // case.
        if (!lower.contains(QLatin1String(row.needle)))
            continue;
        if (row.alsoNeeds && !lower.contains(QLatin1String(row.alsoNeeds)))
            continue;
        return QString::fromLatin1(row.symbol);
    }
    // A name that tells nothing falls back to the class: major 4 with minor 1 gives headphones,
    // major 4 with minor 5 a speaker.
    return classSymbol(majorClass, minorClass);
}

BluetoothBackend &BluetoothController::backend() const
{
    return Platform::shared().get<BluetoothBackend>();
}

void BluetoothController::start()
{
    refresh();
    if (m_started)
        return;
    m_started = true;
    // The backend keeps the handler, so it holds a guarded pointer and does nothing once the
    // controller is gone.
    QPointer<BluetoothController> self(this);
    backend().setChangeHandler([self] {
        if (self)
            self->refresh();
    });
}

void BluetoothController::refresh()
{
    // One read at a time: the changes heard meanwhile are in the next.
    if (m_reading) {
        // A flag, not a count: five notices during one read lead to a single further read.
        m_readAgain = true;
        return;
    }
    m_reading = true;
    publish(*this, m_isRefreshing, true, &BluetoothController::isRefreshingChanged);
    QPointer<BluetoothController> self(this);
    backend().read([self](const BluetoothBackend::Read &read) {
        if (!self)
            return;
        if (read) {
            // m_reading stays set on this path, since the list may still be built in the
            // background; show clears it.
            self->take(read.value());
            return;
        }
        // Must be cleared before the refresh below, which would otherwise only ask for another
        // read and start none.
        self->m_reading = false;
        self->keep(read.error());
        if (std::exchange(self->m_readAgain, false))
            self->refresh();
    });
}

void BluetoothController::keep(const QString &failure)
{
    // The adapter and the devices stay as last read; the status says why, unless it already
    // tells of a failed connect, which stays until the next attempt.
    if (!m_lastError || m_lastErrorIsRead) {
        // Marks the text as a read's, so a later failed read may replace it and a good one may
        // clear it.
        m_lastErrorIsRead = true;
        publish(*this, m_lastError, std::optional<QString>(failure), &BluetoothController::lastErrorChanged);
    }
    // m_hasRead is left alone: when the first read fails, still nothing is known.
    publish(*this, m_isRefreshing, false, &BluetoothController::isRefreshingChanged);
}

void BluetoothController::take(const BluetoothSnapshot &snapshot)
{
    // Read once per refresh, here (the backend is this thread's), looked up per connected device.
    QHash<QString, int> kernelLevels;
    // The kernel's levels are fetched only if some connected device came without a level of its
    // own.
    if (std::any_of(snapshot.devices.cbegin(), snapshot.devices.cend(),
            [](const BluetoothPairedDevice &device) { return device.isConnected && !device.batteryPercentage; })) {
        const QHash<QString, int> raw = backend().kernelBatteryLevels();
        // Both sides of the later lookup go through normalise, so differences in case or
        // separators do not matter.
        for (auto it = raw.cbegin(); it != raw.cend(); ++it)
            kernelLevels.insert(normalise(it.key()), it.value());
    }
    // Works on copies of the snapshot and levels and uses no member, so it can run on this thread
    // or in a job.
    const auto list = [snapshot, kernelLevels](SortKeys keys) {
        Listed listed;
        listed.hasAdapter = snapshot.hasAdapter;
        // Without an adapter the power counts as off, whatever the snapshot says.
        listed.isPoweredOn = snapshot.hasAdapter && snapshot.isPoweredOn;
        listed.devices.reserve(snapshot.devices.size());
        for (const BluetoothPairedDevice &paired : snapshot.devices) {
            BluetoothDeviceInfo info;
            // The address is the identity, so a device without one gets a generated text instead
            // of sharing an empty one with others.
            info.address = paired.address.isEmpty() ? Uuid::newText() : paired.address;
            info.isConnected = paired.isConnected;
            info.name = !paired.name.isEmpty() ? paired.name
                : !paired.alias.isEmpty()      ? paired.alias
                                               : QStringLiteral("Unknown Device");
            // Bits 8 to 12 hold the major class and bits 2 to 7 the minor. For 0x240404 the first
            // shift and mask give 4 (audio), the second 1 (headset).
            info.majorClass = (paired.classOfDevice >> 8) & 0x1F;
            info.minorClass = (paired.classOfDevice >> 2) & 0x3F;
            if (info.isConnected) {
                // The device's own level wins; the kernel's fills in only when there is none. A
                // device that is not connected keeps an empty battery.
                std::optional<int> reported = paired.batteryPercentage;
                if (!reported) {
                    const auto level = kernelLevels.constFind(normalise(info.address));
                    if (level != kernelLevels.cend())
                        reported = *level;
                }
                info.battery = batteryLevel(reported);
            }
            listed.devices.append(info);
        }
        // Leaves in keys only those of this list's names, which then travel with it.
        sort(listed.devices, keys);
        listed.keys = std::move(keys);
        return listed;
    };
    // A short list is shown before take returns, using a copy of the stored keys.
    if (snapshot.devices.size() <= kListHereDevices) {
        show(list(m_sortKeys));
        return;
    }
    // The read stays under way until its list is shown: changes heard meanwhile are read after it.
    QPointer<BluetoothController> self(this);
    // The job gets its own copy of the keys, because m_sortKeys belongs to this thread.
    BackgroundJobs::start([self, list, keys = m_sortKeys]() mutable {
        Listed listed = list(std::move(keys));
        // Posted to the application object because the controller may be destroyed while the job
        // runs; self is tested only back on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, listed = std::move(listed)]() mutable {
                if (self)
                    self->show(std::move(listed));
            },
            Qt::QueuedConnection);
    });
}

void BluetoothController::show(Listed listed)
{
    // The read begun in refresh ends here, and the refresh at the end depends on this being
    // cleared.
    m_reading = false;
    m_hasRead = true;
    // Only a failed read's message is cleared; one about a failed connect stays.
    if (std::exchange(m_lastErrorIsRead, false))
        publish(*this, m_lastError, std::optional<QString>(), &BluetoothController::lastErrorChanged);
    // It has no signal of its own, so it is set before the power state is published and receivers
    // see both from the same read.
    m_hasAdapter = listed.hasAdapter;
    publish(*this, m_isPoweredOn, listed.isPoweredOn, &BluetoothController::isPoweredOnChanged);
    // The last read's devices and keys are freed on the pool.
    BackgroundJobs::discard(std::exchange(m_sortKeys, std::move(listed.keys)));
    // Shares the old list, so replacing m_devices does not free it on this thread.
    QList<BluetoothDeviceInfo> last = m_devices;
    publish(*this, m_devices, listed.devices, &BluetoothController::devicesChanged);
    BackgroundJobs::discard(std::move(last));
    publish(*this, m_isRefreshing, false, &BluetoothController::isRefreshingChanged);
    // Comes last, so the postponed read starts only after this one is fully published.
    if (std::exchange(m_readAgain, false))
        refresh();
}

void BluetoothController::connect(const BluetoothDeviceInfo &device)
{
    attempt(device, true);
}

void BluetoothController::disconnect(const BluetoothDeviceInfo &device)
{
    attempt(device, false);
}

void BluetoothController::attempt(const BluetoothDeviceInfo &device, bool connecting)
{
    QPointer<BluetoothController> self(this);
    // Copied, since the caller's device need not live until the answer comes.
    const QString address = device.address;
    const QString name = device.name;
    auto done = [self, address, name, connecting](bool ok) {
        if (!self)
            return;
        // A failed disconnect leaves no message; the refresh below then shows the device's state.
        if (connecting && !ok) {
            // Marks the message as not a read's, so the refresh that follows neither replaces nor
            // clears it.
            self->m_lastErrorIsRead = false;
            publish(*self, self->m_lastError,
                std::optional<QString>(QStringLiteral("Couldn't connect to %1.").arg(name)),
                &BluetoothController::lastErrorChanged);
        }
        self->finishAttempt(address);
        self->refresh();
    };
    // The backend answers later, never from inside this call; no device object: nothing at all.
    const bool started
        = connecting ? backend().connectDevice(address, done) : backend().disconnectDevice(address, done);
    // Nothing has been changed by now, so an attempt that did not start leaves the busy list and
    // the last error as they were.
    if (!started)
        return;
    // Removing first keeps an address in the list once and moves a repeated attempt to the end,
    // the place of the latest.
    m_busy.removeAll(address);
    m_busy.append(address);
    publish(
        *this, m_connectingAddress, std::optional<QString>(address), &BluetoothController::connectingAddressChanged);
    // A new attempt clears the error shown, whether it came from a read or an earlier attempt.
    m_lastErrorIsRead = false;
    publish(*this, m_lastError, std::optional<QString>(), &BluetoothController::lastErrorChanged);
}

void BluetoothController::finishAttempt(const QString &address)
{
    m_busy.removeAll(address);
    // With A and then B under way, B is shown. If B ends first, A is shown again; if A ends first,
    // B simply stays.
    if (m_connectingAddress == address) {
        const std::optional<QString> latest = m_busy.isEmpty() ? std::nullopt : std::optional(m_busy.last());
        publish(*this, m_connectingAddress, latest, &BluetoothController::connectingAddressChanged);
    }
}

int BluetoothController::connectedCount() const
{
    return int(std::count_if(
        m_devices.cbegin(), m_devices.cend(), [](const BluetoothDeviceInfo &device) { return device.isConnected; }));
}

QString BluetoothController::normalise(const QString &address)
{
    // Case and separators drop out: "A0:B1" and "a0-b1" both give "a0b1".
    QString out;
    for (const QChar c : address.toLower()) {
        if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))
            out.append(c);
    }
    return out;
}

void BluetoothController::sort(QList<BluetoothDeviceInfo> &devices)
{
    // Starts without earlier keys and forgets the new ones, for callers that sort only once.
    SortKeys keys;
    sort(devices, keys);
}

void BluetoothController::sort(QList<BluetoothDeviceInfo> &devices, SortKeys &keys)
{
    // A comparison of collation keys compares bytes, where one of names runs the collator:
    // thousands of paired devices sort in milliseconds, and a read works out only new names' keys.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Filled only with names in this list, so keys of devices no longer paired do not pile up.
    SortKeys kept;
    kept.reserve(devices.size());
    // The sort moves these small records; the devices stay put until the order is known.
    struct Place
    {
        qsizetype index;
        bool connected;
        QCollatorSortKey key;
    };
    std::vector<Place> places;
    places.reserve(size_t(devices.size()));
    for (qsizetype i = 0; i < devices.size(); ++i) {
        const QString &name = devices.at(i).name;
        // Looked up among this list's keys first, so devices with the same name share one, then
        // among the earlier keys.
        auto key = kept.constFind(name);
        if (key == kept.cend()) {
            const auto earlier = keys.constFind(name);
            // Folded first: the collator's keys tell cases apart whatever it is set to.
            key = kept.insert(name, earlier != keys.cend() ? *earlier : collator.sortKey(name.toCaseFolded()));
        }
        places.push_back({i, devices.at(i).isConnected, *key});
    }
    keys = std::move(kept);
    // Stable, so devices with equal keys keep the order they came in.
    std::stable_sort(places.begin(), places.end(), [](const Place &a, const Place &b) {
        if (a.connected != b.connected)
            return a.connected;
        return a.key.compare(b.key) < 0;
    });
    QList<BluetoothDeviceInfo> sorted;
    sorted.reserve(devices.size());
    // Each index occurs once in places, so no device is moved from twice.
    for (const Place &place : places)
        sorted.append(std::move(devices[place.index]));
    devices = std::move(sorted);
}

std::optional<int> BluetoothController::batteryLevel(std::optional<int> reported)
{
    // No report, 0 and -1 all give no level; 130 gives 100.
    if (!reported || *reported < 1)
        return std::nullopt;
    return std::min(*reported, 100);
}

QList<BluetoothDeviceInfo> BluetoothController::fixtureDevices()
{
    return {
        {QStringLiteral("00-00-00-00-00-01"), QStringLiteral("WH-1000XM5"), true, 0x4, 0x1, 84},
        {QStringLiteral("00-00-00-00-00-02"), QStringLiteral("MX Keys"), true, 0x5, 0x40, 14},
        {QStringLiteral("00-00-00-00-00-03"), QStringLiteral("Anker PowerConf S3"), true, 0x4, 0x1, std::nullopt},
        {QStringLiteral("00-00-00-00-00-04"), QStringLiteral("MX Master 3S"), false, 0x5, 0x80, std::nullopt},
    };
}

void BluetoothController::setStateForRendering(bool poweredOn, const QList<BluetoothDeviceInfo> &devices,
    const QStringList &busy, const std::optional<QString> &lastError)
{
    // Stands for a finished read that found an adapter.
    m_hasAdapter = true;
    m_hasRead = true;
    m_busy = busy;
    publish(*this, m_isPoweredOn, poweredOn, &BluetoothController::isPoweredOnChanged);
    QList<BluetoothDeviceInfo> sorted = devices;
    sort(sorted);
    publish(*this, m_devices, sorted, &BluetoothController::devicesChanged);
    // Takes the last busy address as the latest attempt, as attempt does, so busy must be given
    // oldest first.
    publish(*this, m_connectingAddress, busy.isEmpty() ? std::nullopt : std::optional(busy.last()),
        &BluetoothController::connectingAddressChanged);
    publish(*this, m_lastError, lastError, &BluetoothController::lastErrorChanged);
}
