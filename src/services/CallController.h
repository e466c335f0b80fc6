// Watches the system's call service for a ringing call while the incoming-call peek is on.
#pragma once

#include "core/TaskSlot.h"
#include "platform/CallService.h"

#include <QObject>
#include <optional>

class CallController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CallController)

public:
    static CallController &shared();
    // Test hook: drops the instance; the next shared() makes a new one.
    static void resetSharedForTesting();

    // Starts watching when the call peek is on and not started yet. When the system has no
    // call service, it publishes itself unavailable and stays stopped, so a later call retries.
    void start();
    // Stops watching and clears the ringing call; harmless when not started.
    void stop();

    bool isRunning() const { return m_service != nullptr; }
    // Unknown until the first start(); then whether the system's call service could be opened.
    std::optional<bool> isAvailable() const { return m_available; }
    // Why the call service is unavailable, when it is.
    QString unavailableReason() const { return m_unavailableReason; }
    const std::optional<IncomingCall> &incoming() const { return m_incoming; }

signals:
    void changed();

private:
    CallController() = default;
    void refresh();

    static constexpr qint64 kPollIntervalMs = 2000;

    CallService *m_service = nullptr;
    std::optional<bool> m_available;
    QString m_unavailableReason;
    std::optional<IncomingCall> m_incoming;
    TaskSlot m_poll;
};
