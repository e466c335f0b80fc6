// AudioOutput over the PulseAudio client API (also served by PipeWire's Pulse server):
// the default sink is the default output device. A threaded main loop owns the
// connection; calls wait for their answer at most kAnswerTimeoutMs.
#pragma once

#include "platform/AudioOutput.h"

#include <optional>

struct pa_context;
struct pa_threaded_mainloop;
struct pa_time_event;
struct pa_sink_info;
struct pa_operation;

class PulseAudioOutput final : public AudioOutput
{
    Q_OBJECT
    Q_DISABLE_COPY(PulseAudioOutput)

public:
    static constexpr int kAnswerTimeoutMs = 2000;
    // After the server went away, how soon a watching output connects again.
    static constexpr int kReconnectDelayMs = 2000;

    PulseAudioOutput();
    ~PulseAudioOutput() override;

    std::optional<OutputVolume> current() override;
    [[nodiscard]] bool setLevel(const QString &device, double level) override;
    [[nodiscard]] bool setMuted(const QString &device, bool muted) override;
    void startWatching() override;

private:
    // Everything below runs with the main loop's lock held.
    bool ensureConnected();
    void connectContext();
    void dropContext();
    bool isContextUsable() const;
    // Waits for `operation` (consumed) or the timeout; false when it did not complete.
    bool waitFor(pa_operation *operation);
    void scheduleReconnect();

    // Watching, on the main loop's thread.
    void beginWatch();
    void refreshDefaultSink();
    // The watched default sink's state; the static form is the request callback.
    static void takeSinkInfo(pa_context *context, const pa_sink_info *info, int last, void *self);
    void takeSinkInfo(const pa_sink_info &info);

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_time_event *m_reconnect = nullptr;
    bool m_watching = false;
    QString m_defaultSink;
    quint32 m_defaultSinkIndex = quint32(-1);
    std::optional<OutputVolume> m_reported;
};
