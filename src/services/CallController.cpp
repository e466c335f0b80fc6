#include "services/CallController.h"

#include "core/Log.h"
#include "platform/Platform.h"
#include "services/Settings.h"

namespace {

std::unique_ptr<CallController> s_shared;

} // namespace

CallController &CallController::shared()
{
    if (!s_shared)
        s_shared.reset(new CallController);
    return *s_shared;
}

void CallController::resetSharedForTesting()
{
    s_shared.reset();
}

void CallController::start()
{
    if (!Settings::shared().callLiveActivity() || isRunning())
        return;
    CallService &service = Platform::shared().get<CallService>();
    QString error;
    if (!service.open(&error)) {
        Log::trace(QStringLiteral("calls: %1").arg(error));
        m_available = false;
        m_unavailableReason = error;
        emit changed();
        return;
    }
    m_service = &service;
    m_available = true;
    m_unavailableReason.clear();
    m_poll.scheduleRepeating(kPollIntervalMs, [this] { refresh(); });
    refresh();
    emit changed();
}

void CallController::stop()
{
    m_poll.cancel();
    if (m_service)
        m_service->close();
    m_service = nullptr;
    if (m_incoming) {
        m_incoming.reset();
        emit changed();
    }
}

void CallController::refresh()
{
    if (!m_service)
        return;
    const std::optional<IncomingCall> call = m_service->ringingCall();
    if (call == m_incoming)
        return;
    m_incoming = call;
    emit changed();
}
