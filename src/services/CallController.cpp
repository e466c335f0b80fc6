#include "services/CallController.h"

#include "core/Log.h"
#include "core/Polling.h"
#include "core/RenderMode.h"
#include "platform/Platform.h"
#include "services/Settings.h"

#include <QPointer>
#include <memory>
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
    Polling::every(m_poll, Scheduler::shared(), kPollIntervalMs, [this] { refresh(); });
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
    m_pending.clear();
    m_readFailure.clear();
    if (m_incoming)
        setIncoming(std::nullopt);
}

void CallController::refresh()
{
    if (!m_service)
        return;
    const CallService::Read<QList<IncomingCall>> read = m_service->ringingCalls();
    if (!read) {
        // Unread is not "no calls": the call, its pending answer and any refusal stay as last
        // known until the service answers a read.
        if (m_readFailure.isEmpty())
            Log::trace(QStringLiteral("calls: unread, kept as they were: ") + read.error());
        m_readFailure = read.error();
        return;
    }
    if (!m_readFailure.isEmpty())
        Log::trace(QStringLiteral("calls: read again"));
    m_readFailure.clear();
    const QList<IncomingCall> &ringing = read.value();
    // Forgotten once the service stops reporting them, so the sets hold ringing calls only.
    QSet<QString> reported;
    for (const IncomingCall &call : ringing)
        reported << call.id;
    m_respondedTo.intersect(reported);
    m_loggedStillReported.intersect(reported);
    m_pending.removeIf(
        [&reported](QHash<QString, QString>::iterator entry) { return !reported.contains(entry.key()); });
    if (m_refusal && !reported.contains(m_refusal->callId))
        m_refusal.reset();
    // The first call the user has not answered; answered ones still reported are passed by.
    std::optional<IncomingCall> next;
    for (const IncomingCall &call : ringing) {
        if (!m_respondedTo.contains(call.id)) {
            next = call;
            break;
        }
    }
    for (const IncomingCall &call : ringing) {
        if (m_respondedTo.contains(call.id) && !m_loggedStillReported.contains(call.id)) {
            m_loggedStillReported << call.id;
            Log::trace(QStringLiteral("calls: %1 is still reported ringing; it was answered here").arg(call.name));
        }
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

CallService::Read<QStringList> CallController::callSummaries() const
{
    return m_service ? m_service->callSummaries() : CallService::Read<QStringList>::success({});
}

QString CallController::refusalFor(const QString &id) const
{
    return m_refusal && m_refusal->callId == id ? m_refusal->line : QString();
}

bool CallController::act(const QStringList &actions)
{
    if (!m_service || !m_incoming)
        return false;
    const QString id = m_incoming->id;
    // A second press while the service still takes the same action sends nothing more.
    if (const auto pending = m_pending.constFind(id); pending != m_pending.cend() && actions.contains(*pending)) {
        Log::trace(QStringLiteral("calls: ") + *pending + QStringLiteral(" is still being carried out"));
        return true;
    }
    const QPointer<CallController> self(this);
    // The action's name is known once it is sent; the service answers only later.
    auto action = std::make_shared<QString>();
    const QString sent = m_service->act(id, actions, [self, id, action](const std::optional<QString> &refusal) {
        if (self)
            self->actionAnswered(id, *action, refusal);
    });
    if (sent.isEmpty()) {
        // Nothing here can carry the press out: the call waits for the user no more.
        m_respondedTo.insert(id);
        return false;
    }
    *action = sent;
    m_pending.insert(id, sent);
    if (m_refusal && m_refusal->callId == id)
        m_refusal.reset();
    Log::trace(QStringLiteral("calls: ") + sent + QStringLiteral(" sent"));
    emit changed();
    return true;
}

void CallController::actionAnswered(const QString &callId, const QString &action, const std::optional<QString> &refusal)
{
    if (m_pending.value(callId) == action)
        m_pending.remove(callId);
    if (!refusal) {
        Log::trace(QStringLiteral("calls: %1 was carried out").arg(action));
        // Answered or declined: should the service still report it ringing, it rings no more here.
        m_respondedTo.insert(callId);
        refresh();
        return;
    }
    Log::failure(QStringLiteral("calls: the call service refused %1: %2").arg(action, *refusal));
    // Another action already carried out for this call stands.
    if (m_respondedTo.contains(callId))
        return;
    // The call rings on here, saying so, for as long as it rings.
    m_refusal = Refusal {callId,
        action == QLatin1String("disconnectCall:") ? QStringLiteral("Could not be declined")
                                                   : QStringLiteral("Could not be answered")};
    refresh();
    emit changed();
}

void CallController::setForRendering(const std::optional<IncomingCall> &call)
{
    m_available = true;
    setIncoming(call);
}
