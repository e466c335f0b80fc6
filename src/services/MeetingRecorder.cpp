/*
 * Passes the system audio capture on to the owner's callbacks and keeps m_capturing in step with
 * its reports, so that a start while capturing succeeds at once and a stop while idle does
 * nothing.
 */
#include "services/MeetingRecorder.h"

#include "platform/Platform.h"
#include "platform/SystemAudioCapture.h"

#include <QPointer>

MeetingRecorder::MeetingRecorder(QObject *parent)
    : QObject(parent)
    , m_capture(Platform::shared().get<SystemAudioCapture>())
{
}

MeetingRecorder::~MeetingRecorder()
{
    // Called directly because stop() would return early while a start is still unanswered.
    m_capture.stop();
}

void MeetingRecorder::start(std::function<void(const std::optional<QString> &failure)> done)
{
    if (m_capturing) {
        done(std::nullopt);
        return;
    }
    if (!m_capture.preflight()) {
        done(QString::fromLatin1(kNoPermissionMessage));
        return;
    }
    const QPointer<MeetingRecorder> self(this);
    m_capture.start(
        [this](const PcmBuffer &buffer) {
            // The capture stops before this object goes, so no buffer outlives it.
            if (onBuffer)
                onBuffer(buffer);
        },
        [self](const QString &reason) {
            if (!self)
                return;
            // Cleared first, so a stop() made from the interruption callback finds nothing left to
            // do.
            self->setCapturing(false);
            if (self->onInterruption)
                self->onInterruption(reason);
        },
        [self, done = std::move(done)](const std::optional<QString> &failure) {
            // `done` runs even when the recorder is gone, so callers must guard what they capture.
            if (self && !failure)
                self->setCapturing(true);
            done(failure);
        });
}

void MeetingRecorder::stop()
{
    if (!m_capturing)
        return;
    m_capture.stop();
    setCapturing(false);
}

void MeetingRecorder::setCapturing(bool capturing)
{
    if (m_capturing == capturing)
        return;
    m_capturing = capturing;
    emit isCapturingChanged();
}
