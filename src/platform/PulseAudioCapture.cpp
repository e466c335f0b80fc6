/*
 * Records the default output's monitor as float samples through a PulseAudio threaded mainloop.
 * start() builds a Session and begins connecting; a ready context creates the stream, and a ready
 * stream reports the start. These callbacks run on the loop's thread and pass outcomes to the main
 * thread through post(), which drops steps of a session no longer current. Sound goes straight to
 * the buffer handler on the loop's thread. Teardown is in end(), which start(), stop(), the
 * destructor and the failure steps share.
 */
#include "platform/PulseAudioCapture.h"

#include "core/Log.h"
#include "platform/PulseFunctions.h"

#include <QMetaObject>
#include <cstring>
#include <utility>

std::unique_ptr<SystemAudioCapture> SystemAudioCapture::createSystem()
{
    return std::make_unique<PulseAudioCapture>();
}

namespace {

// Reached only once a capture started, which needs the module loaded.
const PulseFunctions &pa()
{
    // start() tests shared() before its first pa() call, and end() returns early when there is no
    // loop, so this pointer is not null when used.
    static const PulseFunctions *const functions = PulseFunctions::shared();
    return *functions;
}

} // namespace

// The state of one start. The library's callbacks hold a bare pointer to it, so it must outlive
// them: end() detaches them and stops the loop before the session is destroyed.
struct PulseAudioCapture::Session
{
    PulseAudioCapture *owner = nullptr;
    quint64 generation = 0;
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    // Stays in place after a successful start; when it fires, it finds `started` set and does
    // nothing.
    pa_time_event *deadline = nullptr;
    // Called on the capture thread. It must not call stop(): a threaded mainloop cannot be stopped
    // from its own thread.
    BufferHandler onBuffer;
    // Main thread only.
    InterruptionHandler onInterruption;
    // Moved out before it is called, so a start is answered at most once. A stop() or new start()
    // before the answer drops it uncalled.
    StartHandler done;
    // Capture thread only: the stream became ready and the start was reported.
    bool started = false;
    // Set by fail(): from then on neither fail() nor reportStarted() posts anything.
    bool reported = false;

    QString reason() const { return reasonOf(context ? pa().pa_context_errno(context) : PA_ERR_UNKNOWN); }
    // The library's words ("No such entity") go to the log; the user reads a sentence.
    QString reasonOf(int error) const
    {
        // Errors that follow an already reported failure stay out of the log.
        if (!reported)
            Log::failure(
                QStringLiteral("meetings: the sound server: %1").arg(QString::fromUtf8(pa().pa_strerror(error))));
        return PulseAudioCapture::failureSentence(error, started);
    }
    // From the capture thread: the start failed, or a running capture broke.
    void fail(const QString &why);
    void reportStarted();
    void createStream();
};

namespace {

void streamState(pa_stream *stream, void *data)
{
    auto *session = static_cast<PulseAudioCapture::Session *>(data);
    switch (pa().pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        session->reportStarted();
        break;
    case PA_STREAM_FAILED:
        session->fail(session->reason());
        break;
    case PA_STREAM_TERMINATED:
        // A plain termination need not leave an error on the context, so a fixed code picks the
        // sentence.
        session->fail(session->reasonOf(PA_ERR_KILLED));
        break;
    default:
        break;
    }
}

void streamRead(pa_stream *stream, size_t, void *data)
{
    auto *session = static_cast<PulseAudioCapture::Session *>(data);
    // On an error the size is (size_t)-1, which passes this test; the peek then fails and ends the
    // loop.
    while (pa().pa_stream_readable_size(stream) > 0) {
        const void *bytes = nullptr;
        size_t length = 0;
        if (pa().pa_stream_peek(stream, &bytes, &length) < 0)
            return;
        // Nothing was peeked, so there is nothing to drop either.
        if (length == 0)
            return;
        // A hole in the stream has no data; it is dropped like any other.
        if (bytes && session->onBuffer) {
            PcmBuffer buffer;
            buffer.sampleRate = SystemAudioCapture::kSampleRate;
            buffer.channels = SystemAudioCapture::kChannels;
            buffer.samples.resize(length / sizeof(float));
            // Copied because the bytes belong to the library and are gone after the drop below.
            std::memcpy(buffer.samples.data(), bytes, buffer.samples.size() * sizeof(float));
            if (buffer.frameCount() > 0)
                session->onBuffer(buffer);
        }
        pa().pa_stream_drop(stream);
    }
}

void contextState(pa_context *context, void *data)
{
    auto *session = static_cast<PulseAudioCapture::Session *>(data);
    switch (pa().pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        // A stream can be connected only on a ready context.
        session->createStream();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        session->fail(session->reason());
        break;
    default:
        break;
    }
}

} // namespace

void PulseAudioCapture::Session::createStream()
{
    // streamRead copies the bytes unchanged into floats, so this format and that copy must change
    // together.
    const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, uint32_t(kSampleRate), uint8_t(kChannels)};
    stream = pa().pa_stream_new(context, "Meeting", &spec, nullptr);
    if (!stream) {
        fail(reason());
        return;
    }
    pa().pa_stream_set_state_callback(stream, streamState, this);
    pa().pa_stream_set_read_callback(stream, streamRead, this);
    // Small fragments: the recogniser's partial text follows the speech closely.
    pa_buffer_attr attributes;
    // All bits set means "the server's default" for each field; only fragsize is chosen here.
    std::memset(&attributes, 0xff, sizeof attributes);
    // In bytes: 16000 frames a second, one channel and 100 ms would give 16000 * 1 * 4 * 100 /
    // 1000 = 6400.
    attributes.fragsize = uint32_t(kSampleRate * kChannels * sizeof(float) * kFragmentMs / 1000);
    if (pa().pa_stream_connect_record(stream, "@DEFAULT_MONITOR@", &attributes, PA_STREAM_ADJUST_LATENCY) < 0)
        fail(reason());
}

void PulseAudioCapture::Session::reportStarted()
{
    // `reported` matters when the deadline has already failed the start: the stream may still
    // become ready before the main thread ends the session.
    if (started || reported)
        return;
    started = true;
    owner->post(generation, [](Session &running) {
        if (running.done)
            std::exchange(running.done, {})(std::nullopt);
    });
}

// The first failure wins, as one breakdown can reach both stream and context. The teardown is
// posted, not done here, because end() stops the loop and so cannot run on the loop's thread.
void PulseAudioCapture::Session::fail(const QString &why)
{
    if (reported)
        return;
    reported = true;
    if (started) {
        owner->post(generation, [why](Session &running) {
            // Copied first, since end() destroys `running`. The handler is called last, so it may
            // start a new capture.
            InterruptionHandler interrupted = running.onInterruption;
            running.owner->end();
            if (interrupted)
                interrupted(why);
        });
    } else {
        owner->post(generation, [why](Session &running) {
            StartHandler done = std::exchange(running.done, {});
            running.owner->end();
            if (done)
                done(why);
        });
    }
}

// `started` tells a recording that never began from one that broke off: a refused connection means
// no server before the start, a stopped one after it.
QString PulseAudioCapture::failureSentence(int error, bool started)
{
    switch (error) {
    case PA_ERR_CONNECTIONREFUSED:
        if (!started)
            return QStringLiteral("No sound server is running, so there is no system audio to record.");
        return QStringLiteral("The sound server stopped, so the recording ended.");
    case PA_ERR_NOENTITY:
        // The default output's monitor: without an output device there is none.
        return QStringLiteral("The sound server has no output device, so there is no system audio to record.");
    case PA_ERR_ACCESS:
    case PA_ERR_AUTHKEY:
        return QStringLiteral("The sound server did not allow Quillbeam to record the system audio.");
    case PA_ERR_TIMEOUT:
        return QStringLiteral("The sound server did not answer in time, so the recording could not start.");
    case PA_ERR_KILLED:
    case PA_ERR_CONNECTIONTERMINATED:
        if (!started)
            return QStringLiteral("The sound server closed the connection before the recording could start.");
        return QStringLiteral("The sound server stopped, so the recording ended.");
    case PA_ERR_BUSY:
        return QStringLiteral("The sound server is busy, so the system audio cannot be recorded now.");
    default:
        return started ? QStringLiteral("The sound server stopped sending the system audio, so the recording ended.")
                       : QStringLiteral("The sound server could not record the system audio.");
    }
}

// The plain QObject belongs to the thread that builds the capture, so posted steps run in that
// thread's event loop. Destroying it discards those still queued.
PulseAudioCapture::PulseAudioCapture()
    : m_mainThread(std::make_unique<QObject>())
{
}

PulseAudioCapture::~PulseAudioCapture()
{
    end();
}

void PulseAudioCapture::post(quint64 generation, std::function<void(Session &)> step)
{
    // A step of a capture that was stopped, or replaced, meanwhile is dropped on arrival.
    QMetaObject::invokeMethod(
        m_mainThread.get(),
        [this, generation, step = std::move(step)] {
            if (m_session && m_session->generation == generation)
                step(*m_session);
        },
        Qt::QueuedConnection);
}

// Failures found here are posted as well, so `done` is not called before start() returns.
void PulseAudioCapture::start(BufferHandler onBuffer, InterruptionHandler onInterruption, StartHandler done)
{
    end();
    auto session = std::make_unique<Session>();
    session->owner = this;
    // A new number makes steps still queued for an earlier session miss in post().
    session->generation = ++m_generation;
    session->onBuffer = std::move(onBuffer);
    session->onInterruption = std::move(onInterruption);
    session->done = std::move(done);
    if (!PulseFunctions::shared()) {
        // Stored although it cannot record: post() delivers only to the current session.
        m_session = std::move(session);
        post(m_generation, [](Session &running) {
            StartHandler done = std::exchange(running.done, {});
            running.owner->end();
            done(QStringLiteral("System audio capture is not available: the sound server's client library cannot "
                                "be loaded."));
        });
        return;
    }
    session->loop = pa().pa_threaded_mainloop_new();
    if (!session->loop || pa().pa_threaded_mainloop_start(session->loop) < 0) {
        if (session->loop)
            pa().pa_threaded_mainloop_free(session->loop);
        // A null loop tells end() that there is nothing to lock or stop.
        session->loop = nullptr;
        m_session = std::move(session);
        post(m_generation, [](Session &running) {
            StartHandler done = std::exchange(running.done, {});
            running.owner->end();
            done(QStringLiteral("The sound server connection could not be started."));
        });
        return;
    }
    m_session = std::move(session);
    Session *running = m_session.get();
    // The loop's thread already runs; the lock holds its callbacks back until the context,
    // deadline and connection are set up.
    pa().pa_threaded_mainloop_lock(running->loop);
    pa_mainloop_api *api = pa().pa_threaded_mainloop_get_api(running->loop);
    pa_proplist *properties = pa().pa_proplist_new();
    pa().pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Quillbeam");
    pa().pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "com.quillbeam.app");
    running->context = pa().pa_context_new_with_proplist(api, "Quillbeam", properties);
    pa().pa_proplist_free(properties);
    if (!running->context) {
        running->fail(running->reasonOf(PA_ERR_INTERNAL));
    } else {
        pa().pa_context_set_state_callback(running->context, contextState, running);
        // A server that does not answer in time fails the start rather than leaving it waiting.
        timeval when {};
        pa().pa_gettimeofday(&when);
        pa().pa_timeval_add(&when, pa_usec_t(kStartTimeoutMs) * PA_USEC_PER_MSEC);
        running->deadline = api->time_new(
            api, &when,
            [](pa_mainloop_api *, pa_time_event *, const timeval *, void *data) {
                auto *session = static_cast<Session *>(data);
                if (!session->started)
                    session->fail(session->reasonOf(PA_ERR_TIMEOUT));
            },
            running);
        // Never start a sound server of our own.
        if (pa().pa_context_connect(running->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            running->fail(running->reason());
    }
    pa().pa_threaded_mainloop_unlock(running->loop);
}

void PulseAudioCapture::stop()
{
    // Silent: neither the start nor the interruption handler is called.
    end();
}

void PulseAudioCapture::end()
{
    if (!m_session)
        return;
    // Emptied first, so steps still queued find no session.
    std::unique_ptr<Session> session = std::move(m_session);
    if (!session->loop)
        return;
    pa().pa_threaded_mainloop_lock(session->loop);
    pa_mainloop_api *api = pa().pa_threaded_mainloop_get_api(session->loop);
    if (session->deadline)
        api->time_free(session->deadline);
    if (session->stream) {
        // Detached before disconnecting, which would otherwise report a termination as a failure.
        pa().pa_stream_set_state_callback(session->stream, nullptr, nullptr);
        pa().pa_stream_set_read_callback(session->stream, nullptr, nullptr);
        pa().pa_stream_disconnect(session->stream);
        pa().pa_stream_unref(session->stream);
    }
    if (session->context) {
        pa().pa_context_set_state_callback(session->context, nullptr, nullptr);
        pa().pa_context_disconnect(session->context);
        pa().pa_context_unref(session->context);
    }
    // Released before the stop, which waits for the loop's thread; that thread needs the lock to
    // finish.
    pa().pa_threaded_mainloop_unlock(session->loop);
    pa().pa_threaded_mainloop_stop(session->loop);
    pa().pa_threaded_mainloop_free(session->loop);
}
