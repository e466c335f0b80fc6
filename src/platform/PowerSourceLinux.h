// The two Linux power sources, declared here so tests can build each on a test bus or
// a fixture folder.
#pragma once

#include "core/Backoff.h"
#include "core/Result.h"
#include "core/TaskSlot.h"
#include "platform/PowerSource.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

// UPower's devices: the first battery that powers the machine, and UPower's OnBattery.
class UPowerPowerSource final : public QObject, public PowerSource
{
    Q_OBJECT

public:
    static constexpr int kCallTimeoutMs = 5000;

    explicit UPowerPowerSource(QDBusConnection bus, int timeoutMs = kCallTimeoutMs, QObject *parent = nullptr);

    static bool isAvailable(const QDBusConnection &bus);

    // A read that fails (no answer in time, an error) gives the last reading again.
    std::optional<PowerReading> read() override;
    void setChangeHandler(std::function<void()> handler) override;

    // The reading a device's properties give with the daemon's; nothing unless the device is
    // a battery that powers the machine.
    static std::optional<PowerReading> batteryReading(const QVariantMap &daemon, const QVariantMap &device);

private Q_SLOTS:
    void onSignal();

private:
    // Nothing when UPower is not there; else the reading, or why it failed.
    Result<std::optional<PowerReading>, QString> readNow();

    QDBusConnection m_bus;
    int m_timeoutMs;
    std::function<void()> m_handler;
    std::optional<PowerReading> m_last;
    bool m_readFailing = false;
};

// The kernel's power_supply class folder (root overridable for tests). sysfs has no change
// notifications a file watcher sees, so it is read again every few seconds while observed.
// Without a battery the reads grow rarer, up to one a minute: one seldom appears.
class SysfsPowerSource final : public PowerSource
{
public:
    static constexpr qint64 kPollIntervalMs = 5000;
    static constexpr qint64 kNoBatteryMaxIntervalMs = 60000;

    explicit SysfsPowerSource(
        QString root = QStringLiteral("/sys/class/power_supply"), Scheduler &scheduler = Scheduler::shared());

    std::optional<PowerReading> read() override;
    void setChangeHandler(std::function<void()> handler) override;

private:
    void readLater();

    QString m_root;
    TaskSlot m_poll;
    Backoff m_noBattery {kPollIntervalMs, kNoBatteryMaxIntervalMs};
    std::optional<PowerReading> m_last;
    std::function<void()> m_handler;
};
