// What the computer plays, as the user hears it: on Linux the sound server's monitor of the
// default output. Buffers arrive on the capture thread; every other call and callback is on
// the main thread.
#pragma once

#include "core/PcmBuffer.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class SystemAudioCapture
{
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;

    using BufferHandler = std::function<void(const PcmBuffer &)>;
    using InterruptionHandler = std::function<void(const QString &reason)>;
    // Nothing on success, else the sound server's reason.
    using StartHandler = std::function<void(const std::optional<QString> &failure)>;

    virtual ~SystemAudioCapture() = default;
    static std::unique_ptr<SystemAudioCapture> createSystem();

    // Whether capture may run without asking the user anything.
    virtual bool preflight() = 0;
    // Starts one capture; `done` is called once, later, on the main thread. `onBuffer` runs on
    // the capture thread until stop(); `onInterruption` runs at most once, on the main thread,
    // when the stream fails or the server goes without stop() having been called.
    virtual void start(BufferHandler onBuffer, InterruptionHandler onInterruption, StartHandler done) = 0;
    // Ends the capture, or a start still under way (its `done` is then never called). No
    // callback runs after it returns.
    virtual void stop() = 0;
};
