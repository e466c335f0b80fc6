// A call service in memory: whether it opens, the call it reports as ringing, and the actions
// it was asked to carry out.
#pragma once

#include "platform/CallService.h"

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
    std::optional<IncomingCall> ringingCall() const override { return ringing; }
    QStringList providerNames() const override { return providers; }
    QStringList callSummaries() const override { return summaries; }
    QString act(const QStringList &actions) override
    {
        if (!ringing)
            return {};
        for (const QString &action : actions) {
            if (understood.contains(action)) {
                sent << action;
                return action;
            }
        }
        return {};
    }
    void setChangeHandler(std::function<void()> handler) override { changed = std::move(handler); }

    bool available = true;
    bool isOpen = false;
    int opens = 0;
    int closes = 0;
    std::optional<IncomingCall> ringing;
    QStringList providers;
    QStringList summaries;
    QStringList understood {"answerCall:", "answerOrJoinCall:", "disconnectCall:"};
    QStringList sent;
    std::function<void()> changed;
};
