// A system audio capture driven by the test: it records each start, answers it when told,
// delivers buffers as if from the capture thread and breaks the stream on demand.
#pragma once

#include "platform/SystemAudioCapture.h"

class FakeSystemAudioCapture final : public SystemAudioCapture
{
public:
    bool preflight() override { return granted; }
    void start(BufferHandler onBuffer, InterruptionHandler onInterruption, StartHandler done) override
    {
        ++starts;
        m_onBuffer = std::move(onBuffer);
        m_onInterruption = std::move(onInterruption);
        m_done = std::move(done);
        if (answerAtOnce)
            answerStart(startFailure);
    }
    void stop() override
    {
        ++stops;
        running = false;
        m_onBuffer = {};
        m_onInterruption = {};
        m_done = {};
    }

    // Ends a pending start: nothing for success, else the server's reason.
    void answerStart(const std::optional<QString> &failure = std::nullopt)
    {
        if (!m_done)
            return;
        running = !failure;
        std::exchange(m_done, {})(failure);
    }
    void deliver(const PcmBuffer &buffer)
    {
        if (running && m_onBuffer)
            m_onBuffer(buffer);
    }
    void interrupt(const QString &reason)
    {
        if (!running)
            return;
        running = false;
        m_onBuffer = {};
        if (auto interrupted = std::exchange(m_onInterruption, {}))
            interrupted(reason);
    }
    bool isStartPending() const { return bool(m_done); }

    bool granted = true;
    bool answerAtOnce = true;
    std::optional<QString> startFailure;
    bool running = false;
    int starts = 0;
    int stops = 0;

private:
    BufferHandler m_onBuffer;
    InterruptionHandler m_onInterruption;
    StartHandler m_done;
};
