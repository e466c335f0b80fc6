// The system's telephony service: whether calls can be watched here, and the call ringing now.
#pragma once

#include <QString>
#include <memory>
#include <optional>

struct IncomingCall
{
    QString caller;
    // The service the call comes through, empty when unknown.
    QString serviceName;
    bool isVideo = false;
    bool operator==(const IncomingCall &) const = default;
};

class CallService
{
public:
    virtual ~CallService() = default;

    // Connects to the system's call service; false with the reason in *error when there is none.
    [[nodiscard]] virtual bool open(QString *error) = 0;
    virtual void close() = 0;
    // The call ringing now; only meaningful between open() and close().
    virtual std::optional<IncomingCall> ringingCall() const = 0;

    static std::unique_ptr<CallService> createSystem();
};
