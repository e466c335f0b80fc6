#include "services/VolumeWatcher.h"

#include "platform/Platform.h"

#include <algorithm>

AudioOutput &VolumeWatcher::output()
{
    return Platform::shared().get<AudioOutput>();
}

void VolumeWatcher::start()
{
    if (m_started)
        return;
    m_started = true;
    AudioOutput &audio = output();
    // A device switch reports nothing: the new device's next change is compared with the last report.
    connect(&audio, &AudioOutput::volumeChanged, this, &VolumeWatcher::report);
    audio.startWatching();
    const auto now = audio.current();
    m_lastValue = now ? static_cast<float>(now->level) : -1.0f;
    m_lastMuted = now && now->muted;
}

void VolumeWatcher::report(const OutputVolume &now)
{
    const OutputVolume last {now.device, m_lastValue, m_lastMuted};
    if (!AudioOutput::isReportableChange(last, now))
        return;
    m_lastValue = static_cast<float>(now.level);
    m_lastMuted = now.muted;
    // An over-amplified device reads above 1; the level drawn stops at full.
    if (m_onChange)
        m_onChange(std::clamp(m_lastValue, 0.0f, 1.0f), m_lastMuted);
}

std::optional<float> VolumeWatcher::currentVolume()
{
    const auto now = output().current();
    if (!now)
        return std::nullopt;
    return static_cast<float>(now->level);
}

void VolumeWatcher::adjust(float delta)
{
    const auto now = output().current();
    if (!now)
        return;
    const double target = std::clamp(now->level + delta, 0.0, 1.0);
    // Write results are not checked: a change that lands is reported like any other.
    if (delta > 0 && now->muted)
        (void)output().setMuted(now->device, false);
    (void)output().setLevel(now->device, target);
}
