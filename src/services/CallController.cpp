#include "services/CallController.h"

#include "core/Log.h"
#include "core/RenderMode.h"
#include "platform/Platform.h"
#include "services/Settings.h"

#include <QPointer>
#include <utility>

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
    const bool opened = RenderMode::isActive
        ? (error = QStringLiteral("calls are not watched while the interface is rendered"), false)
        : service.open(&error);
    if (!opened) {
        Log::trace(QStringLiteral("calls: unavailable: ") + error);
        m_available = false;
        m_unavailableReason = error;
        emit changed();
        return;
    }
    m_service = &service;
    m_available = true;
    m_unavailableReason.clear();
    QPointer<CallController> self(this);
    service.setChangeHandler([self] {
        if (self)
            self->refresh();
    });
    m_poll.scheduleRepeating(kPollIntervalMs, [this] { refresh(); });
    emit changed();
    refresh();
}

void CallController::stop()
{
    m_poll.cancel();
    if (m_service) {
        m_service->setChangeHandler({});
        m_service->close();
    }
    m_service = nullptr;
    if (m_incoming)
        setIncoming(std::nullopt);
}

void CallController::refresh()
{
    if (!m_service)
        return;
    std::optional<IncomingCall> next = m_service->ringingCall();
    // Forgotten once the service stops reporting it, so the set holds one call at most.
    if (!next || !m_respondedTo.contains(next->id)) {
        m_respondedTo.clear();
        m_respondedStillReported = false;
    } else {
        if (!std::exchange(m_respondedStillReported, true))
            Log::trace(QStringLiteral("calls: %1 is still reported ringing; it was answered here").arg(next->name));
        next.reset();
    }
    if (next == m_incoming)
        return;
    setIncoming(next);
    Log::trace(next
            ? QStringLiteral("calls: incoming=%1 via %2").arg(next->name, next->service.value_or(QStringLiteral("?")))
            : QStringLiteral("calls: incoming=none"));
}

void CallController::setIncoming(const std::optional<IncomingCall> &call)
{
    m_incoming = call;
    emit changed();
}

QStringList CallController::providerNames() const
{
    return m_service ? m_service->providerNames() : QStringList();
}

QStringList CallController::callSummaries() const
{
    return m_service ? m_service->callSummaries() : QStringList();
}

bool CallController::act(const QStringList &actions)
{
    if (!m_service)
        return false;
    if (m_incoming)
        m_respondedTo.insert(m_incoming->id);
    const QString sent = m_service->act(actions);
    if (sent.isEmpty())
        return false;
    Log::trace(QStringLiteral("calls: ") + sent + QStringLiteral(" sent"));
    setIncoming(std::nullopt);
    return true;
}

void CallController::setForRendering(const std::optional<IncomingCall> &call)
{
    m_available = true;
    setIncoming(call);
}
