// AudioOutput over the PulseAudio client API (also served by PipeWire's Pulse server):
// the default sink is the default output device. A threaded main loop, started by the first
// call, owns the connection; calls wait for their answer at most kAnswerTimeoutMs. While
// watching without a server, it tries again after a growing delay, and at once when the
// server's socket appears.
#pragma once

#include "core/Backoff.h"
#include "core/TaskSlot.h"
#include "platform/AudioOutput.h"

#include <memory>
#include <optional>

class QFileSystemWatcher;

struct pa_context;
struct pa_threaded_mainloop;
struct pa_sink_info;
struct pa_operation;

class PulseAudioOutput final : public AudioOutput
{
    Q_OBJECT
    Q_DISABLE_COPY(PulseAudioOutput)

public:
    static constexpr int kAnswerTimeoutMs = 2000;
    // After the server went away, how soon a watching output connects again: the first
    // delay doubles after each failed try up to the ceiling.
    static constexpr qint64 kReconnectFirstMs = 1000;
    static constexpr qint64 kReconnectMaxMs = 60000;

    PulseAudioOutput();
    ~PulseAudioOutput() override;

    std::optional<OutputVolume> current() override;
    [[nodiscard]] bool setLevel(const QString &device, double level) override;
    [[nodiscard]] bool setMuted(const QString &device, bool muted) override;
    void startWatching() override;

private:
    // The library's module and the loop's thread, on the first call that needs them; false when
    // either cannot be had (the volume is then not available).
    bool startLoop();
    // Everything below runs with the main loop's lock held.
    bool ensureConnected();
    void connectContext();
    void dropContext();
    bool isContextUsable() const;
    // Waits for `operation` (consumed) or the timeout; false when it did not complete.
    bool waitFor(pa_operation *operation);
    // On the main thread: the next try after the back-off, or at once when the socket appears.
    void reconnectLater();
    void reconnectNow();
    void watchForServer();
    void serverFolderChanged();

    // Watching, on the main loop's thread.
    void beginWatch();
    void refreshDefaultSink();
    // The watched default sink's state; the static form is the request callback.
    static void takeSinkInfo(pa_context *context, const pa_sink_info *info, int last, void *self);
    void takeSinkInfo(const pa_sink_info &info);

    pa_threaded_mainloop *m_loop = nullptr;
    bool m_loopTried = false;
    pa_context *m_context = nullptr;
    TaskSlot m_reconnect;
    Backoff m_backoff {kReconnectFirstMs, kReconnectMaxMs};
    std::unique_ptr<QFileSystemWatcher> m_serverWatch;
    bool m_watching = false;
    QString m_defaultSink;
    quint32 m_defaultSinkIndex = quint32(-1);
    std::optional<OutputVolume> m_reported;
};
