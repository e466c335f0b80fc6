// Watches the system's call service for a ringing incoming call while the call peek is on,
// and answers or declines it.
#pragma once

#include "core/TaskSlot.h"
#include "platform/CallService.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <optional>

class CallController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CallController)

public:
    static constexpr qint64 kPollIntervalMs = 2000;

    static CallController &shared();
    // Test hook: drops the instance; the next shared() makes a new one.
    static void resetSharedForTesting();

    // Starts watching when the call peek is on and not started yet. When the system has no
    // call service, it publishes itself unavailable and stays stopped, so a later call retries.
    // Never reaches the call service under the render flag.
    void start();
    // Stops watching and clears the ringing call; isAvailable keeps its value.
    void stop();

    bool isRunning() const { return m_service != nullptr; }
    // The call service was reached by the last start() (or a render fixture was set).
    bool isAvailable() const { return m_available; }
    // Why the call service is unavailable, when it is.
    QString unavailableReason() const { return m_unavailableReason; }
    const std::optional<IncomingCall> &incoming() const { return m_incoming; }
    // A call rings that the service has not answered or declined for the user (nor was the
    // user's press one the service could not take at all): its peek is worth showing again.
    bool awaitsAnswer() const { return m_incoming.has_value() && !m_respondedTo.contains(m_incoming->id); }
    // Why the user's last answer to call `id` did not take ("Could not be answered"), shown
    // with the call when it rings on; empty when there is none.
    QString refusalFor(const QString &id) const;

    QStringList providerNames() const;
    // One line per current call, or why the service could not be read.
    CallService::Read<QStringList> callSummaries() const;
    // Sends the first of the actions the service can carry out on the ringing call; true when
    // one was sent (or the same one is still being carried out: it is not sent twice). The call
    // rings on here while the service takes the action, as it may take seconds and then refuse;
    // once the service has carried it out, the call never rings here again and a call behind it
    // takes its place. Should the service refuse, the call rings on with the refusal
    // (refusalFor). When no action could be sent, the call waits for no answer any more.
    bool act(const QStringList &actions);
    // There is no call application to bring up on Linux, so this does nothing.
    void revealInFaceTime() { }
    // For the render harness and the debug channel: a made-up call, or none; never the service.
    void setForRendering(const std::optional<IncomingCall> &call);

signals:
    void changed();

private:
    struct Refusal
    {
        QString callId;
        QString line;
    };

    CallController() = default;
    void refresh();
    void setIncoming(const std::optional<IncomingCall> &call);
    void actionAnswered(const QString &callId, const QString &action, const std::optional<QString> &refusal);

    CallService *m_service = nullptr;
    bool m_available = false;
    QString m_unavailableReason;
    std::optional<IncomingCall> m_incoming;
    // Calls the service answered or declined for the user (or whose press no service took):
    // the service may go on reporting them as ringing for a while, and they never ring again here.
    QSet<QString> m_respondedTo;
    // The action sent for each call whose service has not said yet whether it carried it out.
    QHash<QString, QString> m_pending;
    // Those of them already logged as still reported.
    QSet<QString> m_loggedStillReported;
    std::optional<Refusal> m_refusal;
    // Why the service's calls could not be read lately; empty while reads succeed.
    QString m_readFailure;
    TaskSlot m_poll;
};
