// AudioOutput without a sound server: a settable default device that records writes
// and reports changes the way the real one does.
#pragma once

#include "platform/AudioOutput.h"

#include <QStringList>

class FakeAudioOutput final : public AudioOutput
{
    Q_OBJECT

public:
    explicit FakeAudioOutput(std::optional<OutputVolume> device = OutputVolume {QStringLiteral("speakers"), 0.5, false})
        : m_device(std::move(device))
    {
    }

    std::optional<OutputVolume> current() override { return m_device; }
    bool setLevel(const QString &device, double level) override;
    bool setMuted(const QString &device, bool muted) override;
    void startWatching() override;

    // What another program (or the user's mixer) does to the default device.
    void changeElsewhere(std::optional<OutputVolume> device);
    // The writes in order, as "level 0.5625" and "mute on"/"mute off".
    QStringList writes() const { return m_writes; }
    void clearWrites() { m_writes.clear(); }
    bool isWatching() const { return m_watching; }

private:
    void report();

    std::optional<OutputVolume> m_device;
    std::optional<OutputVolume> m_reported;
    QStringList m_writes;
    bool m_watching = false;
};
