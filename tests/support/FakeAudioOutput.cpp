/*
 * Applies writes and outside changes to one device in memory, then lets report() compare it with
 * the last state listeners know and pick the signal, if one is due. Nothing is emitted until
 * startWatching() has taken that baseline.
 */
#include "support/FakeAudioOutput.h"

bool FakeAudioOutput::setLevel(const QString &device, double level)
{
    if (!m_device || m_device->device != device)
        return false;
    m_device->level = level;
    m_writes << QStringLiteral("level %1").arg(level);
    report();
    return true;
}

bool FakeAudioOutput::setMuted(const QString &device, bool muted)
{
    if (!m_device || m_device->device != device)
        return false;
    m_device->muted = muted;
    m_writes << (muted ? QStringLiteral("mute on") : QStringLiteral("mute off"));
    report();
    return true;
}

void FakeAudioOutput::startWatching()
{
    if (m_watching)
        return;
    m_watching = true;
    m_reported = m_device;
}

void FakeAudioOutput::changeElsewhere(std::optional<OutputVolume> device)
{
    m_device = std::move(device);
    report();
}

void FakeAudioOutput::report()
{
    if (!m_watching || !m_device)
        return;
    // Without a baseline, as when watching began with no device, the first device is only
    // remembered.
    if (!m_reported || m_reported->device != m_device->device) {
        const bool switched = m_reported.has_value();
        m_reported = m_device;
        if (switched)
            emit defaultDeviceChanged(*m_device);
        return;
    }
    // An unreported change leaves the baseline alone, so the next comparison is still with the
    // last reported state.
    if (isReportableChange(*m_reported, *m_device)) {
        m_reported = m_device;
        emit volumeChanged(*m_device);
    }
}
