/*
 * Turns volume-key presses into changes of the current output device. The constructor wires the
 * grab's signal to handle(), which reads the device's state, lets VolumeStep decide what changes,
 * writes that back and then plays the feedback sound. start() and stop() take and release the
 * keys; whether they are held is asked of the grab, not stored here.
 */
#include "helper/VolumeKeyTap.h"

#include "core/Log.h"
#include "helper/VolumeStep.h"
#include "platform/AudioOutput.h"
#include "platform/EventSound.h"
#include "platform/VolumeKeyGrab.h"

VolumeKeyTap::VolumeKeyTap(VolumeKeyGrab &keys, AudioOutput &output, EventSound &sound, QObject *parent)
    : QObject(parent)
    , m_keys(keys)
    , m_output(output)
    , m_sound(sound)
{
    connect(&m_keys, &VolumeKeyGrab::pressed, this, &VolumeKeyTap::handle);
}

bool VolumeKeyTap::isInstalled() const
{
    return m_keys.isGrabbed();
}

void VolumeKeyTap::start()
{
    if (isInstalled())
        return;
    QString reason;
    if (!m_keys.grab(&reason)) {
        if (reason != m_lastRefusal)
            Log::failure(QStringLiteral("could not take the volume keys: %1").arg(reason));
        m_lastRefusal = reason;
        return;
    }
    // Forgotten on success, so the same reason is logged again if a later grab is refused.
    m_lastRefusal.clear();
    Log::info(QStringLiteral("volume-key tap installed"));
}

void VolumeKeyTap::stop()
{
    if (!isInstalled())
        return;
    m_keys.release();
    Log::info(QStringLiteral("volume-key tap removed"));
}

void VolumeKeyTap::handle(const VolumeKeyPress &press)
{
    // The key is already taken from the desktop; without a device nothing changes and
    // nothing sounds.
    const std::optional<OutputVolume> now = m_output.current();
    if (!now)
        return;
    const VolumeStep step = VolumeStep::forPress(*now, press);
    // Up on a muted device at 0.5 fills both fields: it is unmuted, then raised to 0.5625. A
    // failed write is only traced, and the steps after it still run.
    if (step.muted && !m_output.setMuted(now->device, *step.muted))
        Log::trace(QStringLiteral("could not change the mute of %1").arg(now->device));
    if (step.level && !m_output.setLevel(now->device, *step.level))
        Log::trace(QStringLiteral("could not change the volume of %1").arg(now->device));
    playFeedbackIfEnabled();
}

void VolumeKeyTap::playFeedbackIfEnabled()
{
    if (m_sound.isEnabled())
        (void)m_sound.play(QString::fromLatin1(EventSound::kVolumeChange));
}
