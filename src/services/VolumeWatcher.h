// Follows the default output device's volume and mute and reports each real change to one
// handler (the volume peek on every panel). Also reads and changes the volume on request.
#pragma once

#include "core/SharedInstance.h"
#include "platform/AudioOutput.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class VolumeWatcher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VolumeWatcher)

public:
    // volume 0…1, muted.
    using ChangeHandler = std::function<void(float volume, bool muted)>;

    static VolumeWatcher &shared() { return SharedInstance<VolumeWatcher>::get(); }
    // Test hook: the next shared() creates a new watcher.
    static void resetSharedForTesting() { SharedInstance<VolumeWatcher>::resetForTesting(); }

    // Called on every reported change; set before start().
    void setOnChange(ChangeHandler handler) { m_onChange = std::move(handler); }

    // Begins watching; the current state is taken as the last one reported, so starting
    // reports nothing.
    void start();
    // The default device's volume; nothing without a device.
    std::optional<float> currentVolume();
    // Moves the volume by `delta`, clamped to 0…1; raising it unmutes first.
    void adjust(float delta);

private:
    friend class SharedInstance<VolumeWatcher>;
    VolumeWatcher() = default;
    void report(const OutputVolume &now);
    static AudioOutput &output();

    ChangeHandler m_onChange;
    bool m_started = false;
    // The last report, or the state at start (−1 when there was no device).
    float m_lastValue = -1.0f;
    bool m_lastMuted = false;
};
