// The system's telephony service: whether calls can be watched here, the call ringing now,
// the current calls and providers, and answering or declining the ringing call.
#pragma once

#include "core/Result.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

struct IncomingCall
{
    QString id;
    QString name;
    std::optional<QString> handle; // the caller's number or address when it differs from the name
    std::optional<QString> service; // the network or service the call comes through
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
    // A read of the service, or why it could not be read (no answer in time, an error): a read
    // that failed says nothing about the calls, which is not the same as "no calls".
    template<class T> using Read = Result<T, QString>;
    // Only meaningful between open() and close(). The calls that ring now, the one to show
    // first first (one that rings before one that waits).
    virtual Read<QList<IncomingCall>> ringingCalls() const = 0;
    // The last providers the service named: a read that fails keeps them.
    virtual QStringList providerNames() const = 0;
    // One line per current call: "name=… incoming=… canAnswer=… status=…".
    virtual Read<QStringList> callSummaries() const = 0;
    // What the service said to an action: nothing when it carried it out, else why not.
    using ActionReply = std::function<void(const std::optional<QString> &refusal)>;
    // Sends the first of the named actions ("answerCall:", "answerOrJoinCall:",
    // "disconnectCall:") it can carry out on the ringing call `callId`; returns its name, or
    // empty when none was sent. For a sent action `reply` runs later, once, on the main thread.
    virtual QString act(const QString &callId, const QStringList &actions, ActionReply reply) = 0;
    // Called on the main thread when the calls may have changed; set after open().
    virtual void setChangeHandler(std::function<void()> handler) = 0;

    static std::unique_ptr<CallService> createSystem();
};
