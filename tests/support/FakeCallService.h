// A call service in memory: whether it opens, and the call it reports as ringing.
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

    bool available = true;
    bool isOpen = false;
    int opens = 0;
    int closes = 0;
    std::optional<IncomingCall> ringing;
};
