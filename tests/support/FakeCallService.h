// A call service in memory: whether it opens, the call it reports as ringing, and the actions
// it was asked to carry out.
#pragma once

#include "platform/CallService.h"

#include <algorithm>

class FakeCallService final : public CallService
{
public:
    bool open(QString *error) override
    {
        ++opens;
        if (!available && error)
            *error = QStringLiteral("no call service in this test");
        isOpen = available;
        return available;
    }
    void close() override
    {
        ++closes;
        isOpen = false;
    }
    Read<QList<IncomingCall>> ringingCalls() const override
    {
        if (readFailure)
            return Read<QList<IncomingCall>>::failure(*readFailure);
        QList<IncomingCall> calls;
        if (ringing)
            calls << *ringing;
        return Read<QList<IncomingCall>>::success(calls + behind);
    }
    QStringList providerNames() const override { return providers; }
    Read<QStringList> callSummaries() const override
    {
        return readFailure ? Read<QStringList>::failure(*readFailure) : Read<QStringList>::success(summaries);
    }
    // As the system's service does: a call it cannot read is taken as ringing, as last seen.
    QString act(const QString &callId, const QStringList &actions, ActionReply reply) override
    {
        const Read<QList<IncomingCall>> calls = ringingCalls();
        if (calls && std::none_of(calls.value().cbegin(), calls.value().cend(), [&](const IncomingCall &call) {
                return call.id == callId;
            }))
            return {};
        for (const QString &action : actions) {
            if (understood.contains(action)) {
                sent << action;
                actedOn << callId;
                replies << std::move(reply);
                return action;
            }
        }
        return {};
    }
    // Answers the oldest action still waiting: carried out, or refused with `refusal`.
    void answerAction(const std::optional<QString> &refusal = std::nullopt)
    {
        if (!replies.isEmpty())
            replies.takeFirst()(refusal);
    }
    void setChangeHandler(std::function<void()> handler) override { changed = std::move(handler); }

    bool available = true;
    bool isOpen = false;
    int opens = 0;
    int closes = 0;
    std::optional<IncomingCall> ringing;
    // Calls that ring after the first, in order.
    QList<IncomingCall> behind;
    QStringList providers;
    QStringList summaries;
    // Set: every read fails with this reason, as a service that does not answer in time.
    std::optional<QString> readFailure;
    QStringList understood {"answerCall:", "answerOrJoinCall:", "disconnectCall:"};
    QStringList sent;
    QStringList actedOn;
    // What each sent action waits for: the service's word, given by answerAction().
    QList<ActionReply> replies;
    std::function<void()> changed;
};
