/*
 * Reads, changes and watches the default sink's volume and mute state over one server connection.
 * A blocking call takes the loop's lock, makes sure the connection is ready, sends a request and
 * sleeps until a callback stores the answer and signals. Watching shares the connection without
 * blocking: server events lead to new queries, whose results are compared with the last reported
 * state and emitted on the object's own thread. After a failure, a timer and a folder watcher on
 * that thread bring the connection back. startLoop has to succeed before other library calls, and
 * the lock guards the connection's state.
 */
#include "platform/PulseAudioOutput.h"

#include "core/Log.h"
#include "platform/PulseFunctions.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMetaObject>
#include <algorithm>
#include <cmath>

std::unique_ptr<AudioOutput> AudioOutput::createSystem()
{
    return std::make_unique<PulseAudioOutput>();
}

namespace {

// Reached only through a started loop, which needs the module loaded.
const PulseFunctions &pa()
{
    static const PulseFunctions *const functions = PulseFunctions::shared();
    return *functions;
}

// The loudest channel stands for the whole device. PA_VOLUME_NORM is 65536, so channels at 32768
// and 16384 give 0.5, and an amplified sink gives more than 1.0.
OutputVolume volumeOf(const pa_sink_info &info)
{
    return {QString::fromUtf8(info.name), double(pa().pa_cvolume_max(&info.volume)) / double(PA_VOLUME_NORM),
        info.mute != 0};
}

// One synchronous request: the answer lands here and wakes the waiting caller.
template<class T> struct Answer
{
    // The callback gets only a `data` pointer, so the loop to signal travels with the answer.
    pa_threaded_mainloop *loop = nullptr;
    std::optional<T> value;
};

// For requests whose answer arrives in their callback alone.
void release(pa_operation *operation)
{
    // Null means the request could not be sent. Dropping our reference does not cancel a request:
    // the context holds its own until the answer has come.
    if (operation)
        pa().pa_operation_unref(operation);
}

void signalLoop(pa_threaded_mainloop *loop)
{
    // The 0 means the loop's thread does not wait for the woken caller to accept. A wake-up says
    // only that something happened, so waiting callers test their condition again in a loop.
    pa().pa_threaded_mainloop_signal(loop, 0);
}

// A time event on the loop, `ms` from now (wall clock, as the loop's API takes it).
pa_time_event *addTimer(pa_threaded_mainloop *loop, int ms, pa_time_event_cb_t callback, void *data)
{
    // Call with the lock held. The caller frees the event with time_free, and `data` must stay
    // valid until then.
    pa_mainloop_api *api = pa().pa_threaded_mainloop_get_api(loop);
    timeval when {};
    pa().pa_gettimeofday(&when);
    pa().pa_timeval_add(&when, pa_usec_t(ms) * PA_USEC_PER_MSEC);
    return api->time_new(api, &when, callback, data);
}

// Wakes a waiting caller when the sound server takes too long, so no call hangs.
class WaitDeadline
{
    Q_DISABLE_COPY_MOVE(WaitDeadline)

public:
    // Lives on the waiting caller's stack, and the event holds its address, so it can be neither
    // copied nor moved.
    WaitDeadline(pa_threaded_mainloop *loop, int ms)
        : m_loop(loop)
    {
        m_event = addTimer(
            loop, ms,
            [](pa_mainloop_api *, pa_time_event *, const timeval *, void *data) {
                auto *self = static_cast<WaitDeadline *>(data);
                // The flag is set before the signal, and the waiter needs the lock to go on, so it
                // sees the expiry when it wakes.
                self->m_expired = true;
                signalLoop(self->m_loop);
            },
            this);
    }
    ~WaitDeadline()
    {
        // Has to run with the lock still held, since it changes the loop's events. Without it a
        // late timer would write into a stack frame that is gone.
        if (m_event)
            pa().pa_threaded_mainloop_get_api(m_loop)->time_free(m_event);
    }
    bool hasExpired() const { return m_expired; }

private:
    pa_threaded_mainloop *m_loop;
    pa_time_event *m_event = nullptr;
    bool m_expired = false;
};

} // namespace

PulseAudioOutput::PulseAudioOutput() = default;

bool PulseAudioOutput::startLoop()
{
    // The library and the connection's thread come with the first question, not at start.
    if (m_loop || m_loopTried)
        return m_loop;
    // One try for the object's lifetime: after a failure, later calls return false at once and do
    // not log again.
    m_loopTried = true;
    if (!PulseFunctions::shared()) {
        Log::failure(QStringLiteral("the volume is not available: the sound server's client library cannot be loaded"));
        return false;
    }
    m_loop = pa().pa_threaded_mainloop_new();
    if (!m_loop || pa().pa_threaded_mainloop_start(m_loop) < 0) {
        Log::failure(QStringLiteral("could not start the sound server connection thread"));
        if (m_loop)
            pa().pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }
    return m_loop;
}

PulseAudioOutput::~PulseAudioOutput()
{
    if (!m_loop)
        return;
    // Cancelled first, so that no scheduled try can use the loop while it is taken down.
    m_reconnect.cancel();
    pa().pa_threaded_mainloop_lock(m_loop);
    m_watching = false;
    dropContext();
    pa().pa_threaded_mainloop_unlock(m_loop);
    // Stopping joins the loop's thread, which may need the lock to finish, so the lock is released
    // before this.
    pa().pa_threaded_mainloop_stop(m_loop);
    pa().pa_threaded_mainloop_free(m_loop);
}

bool PulseAudioOutput::isContextUsable() const
{
    if (!m_context)
        return false;
    const pa_context_state_t state = pa().pa_context_get_state(m_context);
    // A context that is still connecting counts as usable, so callers wait for it instead of
    // replacing it.
    return state != PA_CONTEXT_FAILED && state != PA_CONTEXT_TERMINATED;
}

void PulseAudioOutput::dropContext()
{
    if (!m_context)
        return;
    // Callbacks go first: disconnecting moves the context to TERMINATED, and the state callback
    // would then post a reconnect for a watching output.
    pa().pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa().pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa().pa_context_disconnect(m_context);
    pa().pa_context_unref(m_context);
    m_context = nullptr;
}

void PulseAudioOutput::connectContext()
{
    dropContext();
    pa_proplist *properties = pa().pa_proplist_new();
    pa().pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Quillbeam");
    pa().pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "com.quillbeam.app");
    m_context = pa().pa_context_new_with_proplist(pa().pa_threaded_mainloop_get_api(m_loop), "Quillbeam", properties);
    pa().pa_proplist_free(properties);
    if (!m_context)
        return;
    pa().pa_context_set_state_callback(
        m_context,
        [](pa_context *context, void *self) {
            auto *output = static_cast<PulseAudioOutput *>(self);
            switch (pa().pa_context_get_state(context)) {
            case PA_CONTEXT_READY:
                // Without watching, a ready connection serves only the blocking calls, so nothing
                // is subscribed.
                if (output->m_watching) {
                    output->beginWatch();
                    // The back-off, the timer and the file watcher belong to the object's thread,
                    // so their reset is posted there instead of being done under the loop's lock.
                    QMetaObject::invokeMethod(
                        output,
                        [output] {
                            output->m_backoff.reset();
                            output->m_reconnect.cancel();
                            output->m_serverWatch.reset();
                        },
                        Qt::QueuedConnection);
                }
                break;
            case PA_CONTEXT_FAILED:
            case PA_CONTEXT_TERMINATED:
                // Posted, because reconnectLater works with the timer and the file watcher. A
                // blocking call's lost connection is also retried this way once watching is on.
                if (output->m_watching)
                    QMetaObject::invokeMethod(
                        output, [output] { output->reconnectLater(); }, Qt::QueuedConnection);
                break;
            default:
                break;
            }
            // Signals on every state change, watching or not: ensureConnected sleeps until READY
            // or a failure, and waitFor has to notice a connection lost in the middle of a
            // request.
            signalLoop(output->m_loop);
        },
        this);
    // Never start a sound server of our own: a session without one has no output device.
    if (pa().pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        Log::trace(QStringLiteral("no sound server: %1")
                       .arg(QString::fromUtf8(pa().pa_strerror(pa().pa_context_errno(m_context)))));
}

bool PulseAudioOutput::ensureConnected()
{
    if (!m_loop)
        return false;
    if (!isContextUsable())
        connectContext();
    if (!m_context)
        return false;
    // Each wait has its own 2000 ms. A setLevel that connects, reads and writes has three of them
    // in a row.
    const WaitDeadline deadline(m_loop, kAnswerTimeoutMs);
    while (isContextUsable() && pa().pa_context_get_state(m_context) != PA_CONTEXT_READY && !deadline.hasExpired())
        pa().pa_threaded_mainloop_wait(m_loop);
    // The state decides, not the reason the loop ended. After a timeout the context is kept, so
    // the next call can go on waiting for the same connection.
    return m_context && pa().pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

bool PulseAudioOutput::waitFor(pa_operation *operation)
{
    // A null operation is a request that could not be sent; there is nothing to wait for or to
    // unref.
    if (!operation)
        return false;
    {
        const WaitDeadline deadline(m_loop, kAnswerTimeoutMs);
        while (pa().pa_operation_get_state(operation) == PA_OPERATION_RUNNING && !deadline.hasExpired()
            && isContextUsable())
            pa().pa_threaded_mainloop_wait(m_loop);
    }
    // DONE means only that the exchange ended. The server may have refused, so callers also check
    // the stored value or success flag.
    const bool done = pa().pa_operation_get_state(operation) == PA_OPERATION_DONE;
    if (!done) {
        // A cancelled operation never calls back, so the answer on our stack stays safe.
        pa().pa_operation_cancel(operation);
        Log::trace(QStringLiteral("the sound server did not answer in time"));
    }
    pa().pa_operation_unref(operation);
    return done;
}

std::optional<OutputVolume> PulseAudioOutput::current()
{
    if (!startLoop())
        return std::nullopt;
    pa().pa_threaded_mainloop_lock(m_loop);
    std::optional<OutputVolume> result;
    if (ensureConnected()) {
        // The answer lives on this stack while the loop's thread fills it. That holds because
        // waitFor returns only when the operation has finished or been cancelled.
        Answer<QString> sink {m_loop, {}};
        const bool answered = waitFor(pa().pa_context_get_server_info(
            m_context,
            [](pa_context *, const pa_server_info *info, void *data) {
                auto *answer = static_cast<Answer<QString> *>(data);
                if (info && info->default_sink_name)
                    answer->value = QString::fromUtf8(info->default_sink_name);
                signalLoop(answer->loop);
            },
            &sink));
        // Without a default sink there is no output device, and the result stays empty, as it does
        // for a timeout or a failed connection.
        if (answered && sink.value && !sink.value->isEmpty()) {
            Answer<OutputVolume> volume {m_loop, {}};
            const QByteArray name = sink.value->toUtf8();
            if (waitFor(pa().pa_context_get_sink_info_by_name(
                    m_context, name.constData(),
                    [](pa_context *, const pa_sink_info *info, int, void *data) {
                        auto *answer = static_cast<Answer<OutputVolume> *>(data);
                        // A sink query calls back once with the sink and once more with null to
                        // mark the end. The test keeps the second call from touching the stored
                        // value.
                        if (info)
                            answer->value = volumeOf(*info);
                        signalLoop(answer->loop);
                    },
                    &volume)))
                result = volume.value;
        }
    }
    pa().pa_threaded_mainloop_unlock(m_loop);
    return result;
}

namespace {

struct Success
{
    pa_threaded_mainloop *loop = nullptr;
    bool ok = false;
};

void onSuccess(pa_context *, int success, void *data)
{
    auto *answer = static_cast<Success *>(data);
    answer->ok = success != 0;
    signalLoop(answer->loop);
}

} // namespace

bool PulseAudioOutput::setLevel(const QString &device, double level)
{
    // Infinity and NaN are refused here, because clamping leaves NaN as it is and rounding it to
    // an integer has no defined result.
    if (!startLoop() || !std::isfinite(level))
        return false;
    const QByteArray name = device.toUtf8();
    pa().pa_threaded_mainloop_lock(m_loop);
    bool ok = false;
    if (ensureConnected()) {
        // Scaling the device's own channel volumes keeps its balance.
        Answer<pa_cvolume> channels {m_loop, {}};
        const bool answered = waitFor(pa().pa_context_get_sink_info_by_name(
            m_context, name.constData(),
            [](pa_context *, const pa_sink_info *info, int, void *data) {
                auto *answer = static_cast<Answer<pa_cvolume> *>(data);
                if (info)
                    answer->value = info->volume;
                signalLoop(answer->loop);
            },
            &channels));
        if (answered && channels.value) {
            // Level 0.5 becomes 32768, and a negative level becomes 0. The upper bound is the
            // library's largest volume, not 1.0, so amplification passes through.
            const double raw = std::clamp(level, 0.0, double(PA_VOLUME_MAX) / double(PA_VOLUME_NORM)) * PA_VOLUME_NORM;
            pa_cvolume volume = *channels.value;
            // Scales until the loudest channel has the new value: 65536 and 32768 scaled to 32768
            // become 32768 and 16384. If all channels are at 0 there is no ratio to keep, and they
            // all get the same value.
            pa().pa_cvolume_scale(&volume, pa_volume_t(std::lround(raw)));
            Success success {m_loop, false};
            ok = waitFor(
                     pa().pa_context_set_sink_volume_by_name(m_context, name.constData(), &volume, onSuccess, &success))
                && success.ok;
        }
    }
    pa().pa_threaded_mainloop_unlock(m_loop);
    return ok;
}

bool PulseAudioOutput::setMuted(const QString &device, bool muted)
{
    if (!startLoop())
        return false;
    const QByteArray name = device.toUtf8();
    pa().pa_threaded_mainloop_lock(m_loop);
    bool ok = false;
    if (ensureConnected()) {
        Success success {m_loop, false};
        // True only when the answer came in time and the server accepted the change.
        ok = waitFor(
                 pa().pa_context_set_sink_mute_by_name(m_context, name.constData(), muted ? 1 : 0, onSuccess, &success))
            && success.ok;
    }
    pa().pa_threaded_mainloop_unlock(m_loop);
    return ok;
}

void PulseAudioOutput::startWatching()
{
    if (!startLoop())
        return;
    pa().pa_threaded_mainloop_lock(m_loop);
    // A second call does nothing, so the subscription is not made twice on one connection.
    if (!m_watching) {
        // Set before connecting, because the state callback tests it. If the connection is still
        // in progress after the timeout, no retry is posted below: that callback will report how
        // it ends.
        m_watching = true;
        // A connection that becomes ready from here on begins the watch in its state callback.
        if (m_context && pa().pa_context_get_state(m_context) == PA_CONTEXT_READY)
            beginWatch();
        else if (!ensureConnected() && !isContextUsable())
            QMetaObject::invokeMethod(
                this, [this] { reconnectLater(); }, Qt::QueuedConnection);
    }
    pa().pa_threaded_mainloop_unlock(m_loop);
}

void PulseAudioOutput::reconnectLater()
{
    // One failure can arrive twice, from the state callback and from the code that tried to
    // connect. Without this test the second report would lengthen the back-off again.
    if (m_reconnect.isPending())
        return;
    const qint64 delay = m_backoff.next();
    Log::trace(QStringLiteral("no sound server: trying again in %1 s").arg(delay / 1000.0));
    m_reconnect.schedule(delay, [this] { reconnectNow(); });
    watchForServer();
}

void PulseAudioOutput::reconnectNow()
{
    // Also reached from the folder watcher with the timer still pending. Left pending, it would
    // make reconnectLater return early after a failed try.
    m_reconnect.cancel();
    pa().pa_threaded_mainloop_lock(m_loop);
    bool failed = false;
    if (m_watching && !isContextUsable()) {
        connectContext(); // READY begins the watch again, FAILED tries later
        // Catches a connection that failed at once; later failures come through the state
        // callback. It stays false if another call has connected in the meantime.
        failed = !isContextUsable();
    }
    pa().pa_threaded_mainloop_unlock(m_loop);
    if (failed)
        reconnectLater();
}

namespace {

// Where the server's socket will be: PULSE_SERVER's one local address, else the runtime
// folder's "pulse/native". Empty for a server over the network, which no folder announces.
QString serverSocketPath()
{
    const QString server = qEnvironmentVariable("PULSE_SERVER").trimmed();
    if (!server.isEmpty()) {
        // A space separates several servers, and then there is no single socket to wait for.
        if (server.contains(QLatin1Char(' ')))
            return {};
        // "unix:/tmp/p/native" gives "/tmp/p/native". "tcp:host" is not an absolute path and gives
        // an empty string.
        const QString path = server.startsWith(QLatin1String("unix:")) ? server.mid(5) : server;
        return QDir::isAbsolutePath(path) ? path : QString();
    }
    QString runtime = qEnvironmentVariable("PULSE_RUNTIME_PATH");
    if (runtime.isEmpty()) {
        // With "/run/user/1000" here the result is "/run/user/1000/pulse/native".
        const QString user = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (user.isEmpty())
            return {};
        runtime = user + QStringLiteral("/pulse");
    }
    return runtime + QStringLiteral("/native");
}

} // namespace

void PulseAudioOutput::watchForServer()
{
    // The nearest existing folder on the way to the socket; a change there is looked at.
    const QString socket = serverSocketPath();
    if (socket.isEmpty())
        return;
    QString folder = QFileInfo(socket).absolutePath();
    // If "/run/user/1000/pulse" does not exist yet, "/run/user/1000" is watched. The root test
    // ends the climb even if no folder is found.
    while (!QFileInfo(folder).isDir() && folder != QDir::rootPath())
        folder = QFileInfo(folder).absolutePath();
    if (!m_serverWatch) {
        m_serverWatch = std::make_unique<QFileSystemWatcher>();
        connect(
            m_serverWatch.get(), &QFileSystemWatcher::directoryChanged, this, &PulseAudioOutput::serverFolderChanged);
    }
    if (m_serverWatch->directories() != QStringList {folder}) {
        // The watcher drops a folder that was deleted, so its list can be empty here, and Qt warns
        // when asked to remove an empty list.
        if (!m_serverWatch->directories().isEmpty())
            m_serverWatch->removePaths(m_serverWatch->directories());
        m_serverWatch->addPath(folder);
    }
}

void PulseAudioOutput::serverFolderChanged()
{
    if (!m_reconnect.isPending())
        return; // connected, or a try is on its way
    // Folder changes that have nothing to do with the socket end up here too, and the pending
    // timer stays as it was.
    if (!QFileInfo::exists(serverSocketPath())) {
        watchForServer(); // a folder on the way appeared: watch the next one down
        return;
    }
    // A new socket means a new server, so if this try comes too early the next one follows after
    // the shortest delay.
    m_backoff.reset();
    reconnectNow();
}

void PulseAudioOutput::beginWatch()
{
    pa().pa_context_set_subscribe_callback(
        m_context,
        [](pa_context *context, pa_subscription_event_type_t type, uint32_t index, void *self) {
            auto *output = static_cast<PulseAudioOutput *>(self);
            const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
            if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
                // The default sink may have changed, and the event does not say so; only a new
                // query tells.
                output->refreshDefaultSink();
            } else if (facility == PA_SUBSCRIPTION_EVENT_SINK
                && (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_CHANGE
                && index == output->m_defaultSinkIndex) {
                // The event carries an index but no volume, so the sink's state is asked for.
                // Changes of other sinks are dropped by the index test.
                release(
                    pa().pa_context_get_sink_info_by_index(context, index, &PulseAudioOutput::takeSinkInfo, output));
            }
        },
        this);
    release(pa().pa_context_subscribe(
        m_context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER), nullptr, nullptr));
    // Asked for after subscribing, so a change made after this answer still arrives as an event.
    // The first answer becomes the baseline.
    refreshDefaultSink();
}

void PulseAudioOutput::refreshDefaultSink()
{
    release(pa().pa_context_get_server_info(
        m_context,
        [](pa_context *context, const pa_server_info *info, void *self) {
            auto *output = static_cast<PulseAudioOutput *>(self);
            if (!info)
                return;
            output->m_defaultSink = QString::fromUtf8(info->default_sink_name ? info->default_sink_name : "");
            if (output->m_defaultSink.isEmpty()) {
                // The largest index marks "no sink", so no change event matches. m_reported is
                // kept, and the next default is compared with the last one reported.
                output->m_defaultSinkIndex = quint32(-1);
                return;
            }
            release(pa().pa_context_get_sink_info_by_name(
                context, info->default_sink_name, &PulseAudioOutput::takeSinkInfo, output));
        },
        this));
}

void PulseAudioOutput::takeSinkInfo(pa_context *, const pa_sink_info *info, int, void *self)
{
    // The closing call of each query, and a failed query, come with null and are ignored.
    if (info)
        static_cast<PulseAudioOutput *>(self)->takeSinkInfo(*info);
}

void PulseAudioOutput::takeSinkInfo(const pa_sink_info &info)
{
    const OutputVolume now = volumeOf(info);
    // Two queries may overlap: if the default moves from A to B, a late answer for A no longer
    // matches m_defaultSink and must not set the index.
    if (now.device != m_defaultSink)
        return; // an answer that a newer default overtook
    m_defaultSinkIndex = info.index;
    if (!m_reported) {
        m_reported = now; // the baseline, not a change
        return;
    }
    if (m_reported->device != now.device) {
        m_reported = now;
        // `now` is captured by value, because the signal is emitted later on the object's thread,
        // when m_reported may have moved on.
        QMetaObject::invokeMethod(
            this, [this, now] { emit defaultDeviceChanged(now); }, Qt::QueuedConnection);
        return;
    }
    // m_reported stays put when a change is not reportable, so small steps add up against the last
    // reported state instead of being lost one by one.
    if (isReportableChange(*m_reported, now)) {
        m_reported = now;
        QMetaObject::invokeMethod(
            this, [this, now] { emit volumeChanged(now); }, Qt::QueuedConnection);
    }
}
