/*
 * Runs one capture session for however many views hold it. retain() and release() move a count,
 * and scheduled callbacks then start or stop the session, so the count is settled before the
 * device is touched. start() ends in running, denied or no change.
 */
#include "services/CameraController.h"

#include "core/Log.h"
#include "core/Publish.h"

CameraController::CameraController() = default;

CameraController::~CameraController()
{
    m_session.stop();
}

void CameraController::retain()
{
    ++m_clients;
    m_startSlot.schedule(0, [this] { start(); });
}

void CameraController::release()
{
    m_clients = qMax(0, m_clients - 1);
    if (m_clients > 0)
        return;
    // retain() leaves this stop scheduled, so the count is read again here: release at 0 ms,
    // retain at 100 ms, and at 400 ms the session runs on.
    m_stopSlot.schedule(kStopDelayMs, [this] {
        if (m_clients == 0)
            stop();
    });
}

void CameraController::start()
{
    if (m_isRunning)
        return;
    // Linux has no consent prompt: asking again is reading the permission again.
    const PermissionStatus access = CaptureSession::access();
    if (access.kind == PermissionStatus::Kind::Denied) {
        publish(*this, m_denied, true, &CameraController::deniedChanged);
        return;
    }
    if (access.isGranted() && m_denied)
        publish(*this, m_denied, false, &CameraController::deniedChanged);
    if (!access.isGranted())
        return;
    const FrameSource::OpenResult opened = m_session.start();
    // A refusal at opening sets denied even though permission was granted; other failures are only
    // logged.
    if (!opened.ok()) {
        Log::info(QStringLiteral("camera: %1: %2").arg(toString(opened.status), opened.reason));
        if (opened.status == FrameSource::OpenStatus::refused)
            publish(*this, m_denied, true, &CameraController::deniedChanged);
        return;
    }
    publish(*this, m_isRunning, m_session.isRunning(), &CameraController::isRunningChanged);
}

void CameraController::stop()
{
    if (!m_isRunning)
        return;
    m_session.stop();
    publish(*this, m_isRunning, false, &CameraController::isRunningChanged);
}
