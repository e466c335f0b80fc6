// Bluetooth for tests: a snapshot and kernel levels the test sets, and connect or disconnect
// attempts that stay open until the test finishes them.
#pragma once

#include "platform/BluetoothBackend.h"

#include <QStringList>
#include <utility>

class FakeBluetoothBackend final : public BluetoothBackend
{
public:
    BluetoothSnapshot snapshot {true, true, {}};
    // Set: reads fail with this, as a service that does not answer in time.
    std::optional<QString> readFailure;
    bool answerLater = false;
    QList<Reading> unanswered;
    QHash<QString, int> kernelLevels;
    int reads = 0;
    int kernelReads = 0;
    QStringList calls; // "Connect AA:…", "Disconnect AA:…"

    // Answered at once, or, while `answerLater`, by answerReads().
    void read(Reading done) override
    {
        ++reads;
        if (answerLater)
            unanswered << done;
        else
            done(answer());
    }
    void answerReads()
    {
        const QList<Reading> waiting = std::exchange(unanswered, {});
        for (const Reading &done : waiting)
            done(answer());
    }
    Read answer() const { return readFailure ? Read::failure(*readFailure) : Read::success(snapshot); }
    QHash<QString, int> kernelBatteryLevels() override
    {
        ++kernelReads;
        return kernelLevels;
    }
    void setChangeHandler(std::function<void()> handler) override { changed = std::move(handler); }
    bool connectDevice(const QString &address, Completion done) override { return begin("Connect", address, done); }
    bool disconnectDevice(const QString &address, Completion done) override
    {
        return begin("Disconnect", address, done);
    }

    // Ends the oldest open attempt on `address`.
    void finish(const QString &address, bool ok)
    {
        for (qsizetype i = 0; i < pending.size(); ++i) {
            if (pending.at(i).first == address) {
                const Completion done = pending.takeAt(i).second;
                done(ok);
                return;
            }
        }
    }

    std::function<void()> changed;
    QList<std::pair<QString, Completion>> pending;

private:
    bool begin(const char *method, const QString &address, const Completion &done)
    {
        const bool known = std::any_of(snapshot.devices.cbegin(), snapshot.devices.cend(),
            [&](const BluetoothPairedDevice &device) { return device.address == address; });
        if (!known)
            return false;
        calls << QString::fromLatin1(method) + QLatin1Char(' ') + address;
        pending.append({address, done});
        return true;
    }
};
