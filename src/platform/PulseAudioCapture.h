// System audio capture from the sound server (PulseAudio, or PipeWire's Pulse server): a record
// stream on the default output's monitor, 48 kHz stereo float. Each capture has its own
// threaded main loop, whose thread is the capture thread. Never starts a sound server.
#pragma once

#include "platform/SystemAudioCapture.h"

#include <QObject>

class PulseAudioCapture final : public SystemAudioCapture
{
    Q_DISABLE_COPY_MOVE(PulseAudioCapture)

public:
    static constexpr int kStartTimeoutMs = 5000;
    static constexpr int kFragmentMs = 100;

    PulseAudioCapture();
    ~PulseAudioCapture() override;

    // A monitor needs no consent: any client of the user's sound server may record it.
    bool preflight() override { return true; }
    void start(BufferHandler onBuffer, InterruptionHandler onInterruption, StartHandler done) override;
    void stop() override;

    // What a user reads when the capture fails with the library's `error` code, before or
    // after the stream `started`.
    static QString failureSentence(int error, bool started);

    struct Session;

private:
    void post(quint64 generation, std::function<void(Session &)> step);
    void end();

    std::unique_ptr<QObject> m_mainThread;
    std::unique_ptr<Session> m_session;
    quint64 m_generation = 0;
};
