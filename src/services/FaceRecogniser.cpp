/*
 * Turns camera frames into face readings. The capture session hands frames to the worker thread,
 * which analyses them and posts each result back to the main thread, where store() stamps it,
 * offers it to the running sequences and publishes it as live. The camera runs by client count,
 * with both start and stop scheduled instead of done on the spot. m_generation links the threads:
 * a frame carries the number current at its submission, and stop() raises it, so late results can
 * be told apart. A sequence is a client for its duration and ends through finish(), whether by
 * deadline, cancellation or refusal.
 */
#include "services/FaceRecogniser.h"

#include "core/Publish.h"
#include "core/WallClock.h"
#include "services/FaceAnalysis.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

QString toString(FaceRecogniser::Access access)
{
    switch (access) {
    case FaceRecogniser::Access::unknown:
        return QStringLiteral("unknown");
    case FaceRecogniser::Access::allowed:
        return QStringLiteral("allowed");
    case FaceRecogniser::Access::denied:
        return QStringLiteral("denied");
    }
    return {};
}

namespace {

FaceRecogniser::Access accessFrom(const PermissionStatus &status)
{
    switch (status.kind) {
    case PermissionStatus::Kind::Granted:
        return FaceRecogniser::Access::allowed;
    case PermissionStatus::Kind::Denied:
        return FaceRecogniser::Access::denied;
    // Both stay unknown, which requestAccess() treats like a refusal: only allowed lets the camera
    // start.
    case PermissionStatus::Kind::NotDetermined:
    case PermissionStatus::Kind::Unknown:
        break;
    }
    return FaceRecogniser::Access::unknown;
}

} // namespace

// The analysis thread. It holds at most one waiting frame: a newer frame replaces one not
// yet taken, so a slow analysis drops a camera's frames instead of queueing them.
class FaceAnalysisWorker
{
    Q_DISABLE_COPY_MOVE(FaceAnalysisWorker)

public:
    using Deliver = std::function<void(FaceRecogniser::Reading reading, qint64 capturedMs, quint64 generation)>;

    explicit FaceAnalysisWorker(Deliver deliver)
        : m_deliver(std::move(deliver))
    {
        // Created in the body, when all members exist: run() uses the lock, the condition and the
        // flags at once, and they are declared after m_thread.
        m_thread.reset(QThread::create([this] { run(); }));
        m_thread->setObjectName(QString::fromLatin1(FaceRecogniser::kQueueName));
        m_thread->start();
    }

    ~FaceAnalysisWorker()
    {
        {
            QMutexLocker locker(&m_lock);
            m_quit = true;
            m_changed.wakeAll();
        }
        // Waits with the lock released, since run() needs it to see m_quit. An analysis under way
        // is finished first; a frame still waiting is not begun.
        m_thread->wait();
    }

    // Any thread.
    void submit(const FrameSource::Frame &frame, quint64 generation)
    {
        QMutexLocker locker(&m_lock);
        // Frame and generation change under one lock, so run() cannot pair a frame with another
        // frame's number.
        m_pending = frame;
        m_pendingGeneration = generation;
        m_changed.wakeAll();
    }

    void dropPending()
    {
        QMutexLocker locker(&m_lock);
        m_pending = {};
    }

    bool waitIdle(QDeadlineTimer deadline)
    {
        QMutexLocker locker(&m_lock);
        // run() empties m_pending before it analyses, so m_busy is what covers the frame in hand.
        while (!m_pending.image.isNull() || m_busy) {
            if (!m_changed.wait(&m_lock, deadline))
                return false;
        }
        return true;
    }

private:
    void run()
    {
        // Lives on this thread for as long as the worker does, so its state carries over from
        // frame to frame, camera restarts included.
        FaceAnalysis analysis;
        for (;;) {
            FrameSource::Frame frame;
            quint64 generation = 0;
            {
                QMutexLocker locker(&m_lock);
                while (m_pending.image.isNull() && !m_quit)
                    m_changed.wait(&m_lock);
                if (m_quit)
                    return;
                // Takes the frame and leaves an empty one, the mark for nothing waiting. m_busy is
                // set under the same lock, so waitIdle() cannot catch a moment when neither shows.
                std::swap(frame, m_pending);
                generation = m_pendingGeneration;
                m_busy = true;
            }
            // Runs unlocked, so submit() does not wait for an analysis. The result is posted
            // before m_busy clears; waitForAnalysisForTesting() relies on that order.
            m_deliver(analysis.analyse(frame.image), frame.capturedMs, generation);
            QMutexLocker locker(&m_lock);
            m_busy = false;
            m_changed.wakeAll();
        }
    }

    Deliver m_deliver;
    std::unique_ptr<QThread> m_thread;
    QMutex m_lock;
    QWaitCondition m_changed;
    FrameSource::Frame m_pending;
    quint64 m_pendingGeneration = 0;
    bool m_busy = false;
    bool m_quit = false;
};

FaceRecogniser::FaceRecogniser()
    : m_access(accessFrom(CaptureSession::access()))
{
    // Only the finished reading crosses to the main thread. The worker is joined in the
    // destructor, so it never outlives `this`.
    m_worker = std::make_unique<FaceAnalysisWorker>([this](Reading reading, qint64 capturedMs, quint64 generation) {
        // With `this` as context, Qt discards calls still queued when the recogniser is destroyed.
        QMetaObject::invokeMethod(
            this,
            [this, reading = std::move(reading), capturedMs, generation]() mutable {
                store(std::move(reading), capturedMs, generation);
            },
            Qt::QueuedConnection);
    });
    // Set after the worker exists, because the handler uses it. The generation is read at
    // submission, not when the analysis ends.
    m_session.setFrameHandler([this](const FrameSource::Frame &frame) { m_worker->submit(frame, m_generation); });
}

FaceRecogniser::~FaceRecogniser()
{
    // No frame reaches the worker once the session has stopped; then the worker ends.
    m_session.stop();
    m_worker.reset();
}

bool FaceRecogniser::requestAccess()
{
    // Linux has no consent prompt: asking again is reading the permission again.
    publish(*this, m_access, accessFrom(CaptureSession::access()), &FaceRecogniser::accessChanged);
    return m_access == Access::allowed;
}

void FaceRecogniser::retain()
{
    ++m_clients;
    // A pending stop is not cancelled here; it finds m_clients above 0 when it fires and does
    // nothing. start() returns early if the camera already runs.
    m_startSlot.schedule(0, [this] { start(); });
}

void FaceRecogniser::release()
{
    const int before = m_clients;
    m_clients = qMax(0, m_clients - 1);
    if (before > 1)
        return;
    m_stopSlot.schedule(kStopDelayMs, [this] {
        if (m_clients == 0)
            stop();
    });
}

void FaceRecogniser::start()
{
    if (!requestAccess())
        return;
    if (m_isRunning)
        return;
    const FrameSource::OpenResult opened = m_session.start();
    if (!opened.ok()) {
        // Silent: the readings stay empty and `access` tells a refusal apart.
        if (opened.status == FrameSource::OpenStatus::refused)
            publish(*this, m_access, Access::denied, &FaceRecogniser::accessChanged);
        return;
    }
    publish(*this, m_isRunning, true, &FaceRecogniser::isRunningChanged);
}

void FaceRecogniser::stop()
{
    if (!m_isRunning)
        return;
    // The session stops before the generation rises: a frame submitted after the rise would carry
    // the new number and pass for one of the next run.
    m_session.stop();
    ++m_generation;
    m_worker->dropPending();
    // Otherwise a sequence begun after a restart could take a face from the previous run as its
    // first reading.
    m_latest.reset();
    m_stampAnchor.reset();
    publish(*this, m_isRunning, false, &FaceRecogniser::isRunningChanged);
    publish(*this, m_live, std::nullopt, &FaceRecogniser::liveChanged);
}

void FaceRecogniser::store(Reading reading, qint64 capturedMs, quint64 generation)
{
    // The generation matters after a quick restart: a frame sent under 4, then stop() and start(),
    // comes back when m_generation is 5 and is dropped although the camera runs.
    if (!m_isRunning || generation != m_generation)
        return;
    // Stamped with when its frame was captured, so the time between readings is the camera's
    // and not how long each analysis took. The source's clock is put on the program's at the
    // first reading (read here, so the program's clock is read on one thread).
    if (!m_stampAnchor)
        m_stampAnchor = StampAnchor {WallClock::current(), capturedMs};
    // With an anchor of 12:00:00.000 for capture time 5000, a frame captured at 5040 is stamped
    // 12:00:00.040.
    reading.timestamp = m_stampAnchor->wall.addMSecs(capturedMs - m_stampAnchor->capturedMs);
    m_latest = reading;
    // Every reading goes to each sequence reading now, however quickly readings come.
    for (auto &[id, sequence] : m_sequences)
        collect(sequence);
    publish(*this, m_live, std::optional<Reading>(std::move(reading)), &FaceRecogniser::liveChanged);
}

// Called from both store() and poll(), so the same reading can be offered twice; only a strictly
// later timestamp is taken. It runs no callbacks, which lets store() call it while walking
// m_sequences.
void FaceRecogniser::collect(Sequence &sequence)
{
    if (!sequence.retained || !m_latest)
        return;
    if (!sequence.lastCollected.isValid() || m_latest->timestamp > sequence.lastCollected) {
        sequence.readings << *m_latest;
        sequence.lastCollected = m_latest->timestamp;
    }
}

FaceRecogniser::SequenceId FaceRecogniser::readSequence(
    double durationSeconds, bool promptIfNeeded, ReadingsHandler done)
{
    const SequenceId id = m_nextSequence++;
    // References into a std::map survive insertions, so this one holds even if an accessChanged
    // handler starts another sequence during requestAccess().
    Sequence &sequence = m_sequences[id];
    sequence.done = std::move(done);
    sequence.poll = std::make_unique<TaskSlot>();
    const bool permitted = promptIfNeeded ? requestAccess() : CaptureSession::access().isGranted();
    if (!permitted) {
        sequence.poll->schedule(0, [this, id] { finish(id); });
        return id;
    }
    retain();
    sequence.retained = true;
    // The duration counts from here, so the time the camera needs to start is part of it.
    sequence.deadlineMs = Scheduler::shared().nowMs() + qint64(durationSeconds * 1000.0);
    sequence.poll->schedule(0, [this, id] { poll(id); });
    return id;
}

void FaceRecogniser::cancelSequence(SequenceId id)
{
    finish(id);
}

void FaceRecogniser::poll(SequenceId id)
{
    const auto it = m_sequences.find(id);
    if (it == m_sequences.end())
        return;
    Sequence &sequence = it->second;
    // Checked only at each poll, so a sequence may end up to about one interval late: 1000 ms with
    // polls every 60 ms ends at about 1020.
    if (Scheduler::shared().nowMs() >= sequence.deadlineMs) {
        // finish() erases the entry, so `sequence` must not be touched afterwards.
        finish(id);
        return;
    }
    collect(sequence);
    sequence.poll->schedule(kPollIntervalMs, [this, id] { poll(id); });
}

void FaceRecogniser::finish(SequenceId id)
{
    const auto it = m_sequences.find(id);
    if (it == m_sequences.end())
        return;
    // Taken out of the map before `done` runs, so the handler may start or cancel sequences, and a
    // second finish() for this id finds nothing.
    Sequence sequence = std::move(it->second);
    m_sequences.erase(it);
    // When reached from poll(), this destroys the slot whose callback is running, so TaskSlot has
    // to allow that.
    sequence.poll.reset();
    if (sequence.retained)
        release();
    if (sequence.done)
        sequence.done(sequence.readings);
}

bool FaceRecogniser::waitForAnalysisForTesting(int timeoutMs)
{
    if (!m_worker->waitIdle(QDeadlineTimer(timeoutMs)))
        return false;
    // An idle worker has only posted its readings; this runs the queued store() calls now, without
    // the event loop.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    return true;
}
