// The face camera of face unlock and the presence lock: a capture session of its own on the
// shared device, every frame analysed on one worker thread ("com.quillbeam.face") into a
// Reading. It decides nothing about identity or liveness; FaceMatcher and FaceLiveness judge.
//
// Contract (main thread unless said otherwise):
// - retain(): clients + 1 and a start on the next turn of the loop (the permission is read
//   again, then the session starts). release(): clients − 1, never below 0; when it was 1 or
//   less, the camera stops kStopDelayMs later unless a retain came in between (a later
//   release moves the stop to kStopDelayMs after it). Every retain() needs one release().
// - requestAccess(): Linux has no prompt; it reads the camera permission now, publishes
//   `access` (granted → allowed, refused → denied, no camera → unknown) and returns whether
//   it is allowed.
// - readSequence(duration, promptIfNeeded, done): collects the readings of `duration` seconds
//   (the newest one at its start, then every reading as it is made, none twice, in order;
//   kPollIntervalMs is how often it looks at its deadline). A reading's timestamp is when its
//   frame was captured, so the steps between readings are the camera's, not the analysis's.
//   `done` runs exactly once, on the main thread, never inside readSequence itself:
//   · not permitted (promptIfNeeded asks requestAccess(), else the permission is only read):
//     on the next turn of the loop with no readings, `clients` untouched;
//   · otherwise it retains the camera, and at the deadline releases once and hands over.
//   cancelSequence(id) ends a collection early: polling stops, the camera is released once
//   and `done` runs before cancelSequence returns, with what was collected. Unknown or
//   finished ids are ignored.
// - isRunning, live (the newest reading, for views) and access are published with
//   willChange() before and <name>Changed() after. Stopping clears live.
// - session() is the recogniser's own capture session, for CameraPreview.
// - Frames and face crops stay in memory; nothing here writes or logs them.
#pragma once

#include "core/SharedInstance.h"
#include "core/TaskSlot.h"
#include "platform/CaptureSession.h"
#include "services/FaceEmbedding.h"
#include "services/FaceLandmarkFrame.h"
#include "services/FaceSignature.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class FaceAnalysisWorker;

class FaceRecogniser final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FaceRecogniser)

public:
    struct Reading
    {
        // The largest face's geometry; none without a face or when it cannot be made.
        std::optional<FaceSignature> signature;
        std::optional<FaceLandmarkFrame> landmarks;
        // At most on every third analysed frame.
        std::optional<FaceEmbedding> embedding;
        int faceCount = 0;
        // 0 to 1; −1 without a face or a quality (the landmark detector gives none).
        float quality = -1;
        // Head pose in radians.
        std::optional<double> yaw;
        std::optional<double> pitch;
        std::optional<double> roll;
        // When its frame was captured, on the program's clock (see FrameSource::Frame).
        QDateTime timestamp;

        bool operator==(const Reading &) const = default;
    };

    enum class Access { unknown, allowed, denied };

    using SequenceId = quint64;
    using ReadingsHandler = std::function<void(const QList<Reading> &readings)>;

    static constexpr qint64 kStopDelayMs = 300;
    static constexpr qint64 kPollIntervalMs = 60;
    // The appearance embedding is made on every third analysed frame.
    static constexpr int kEmbeddingEvery = 3;
    // The worker thread's name.
    static constexpr auto kQueueName = "com.quillbeam.face";

    static FaceRecogniser &shared() { return SharedInstance<FaceRecogniser>::get(); }
    // Test hook: the next shared() creates a new recogniser; a running camera stops.
    static void resetSharedForTesting() { SharedInstance<FaceRecogniser>::resetForTesting(); }
    static FaceRecogniser *existing() { return SharedInstance<FaceRecogniser>::existing(); }
    ~FaceRecogniser() override;

    bool isRunning() const { return m_isRunning; }
    const std::optional<Reading> &live() const { return m_live; }
    Access access() const { return m_access; }
    int clients() const { return m_clients; }
    CaptureSession &session() { return m_session; }

    bool requestAccess();
    void retain();
    void release();
    SequenceId readSequence(double durationSeconds, bool promptIfNeeded, ReadingsHandler done);
    void cancelSequence(SequenceId id);

    // Test hook: waits until the worker has analysed every frame handed to it and its readings
    // have reached the main thread; false when that took longer than timeoutMs.
    bool waitForAnalysisForTesting(int timeoutMs = 30000);

Q_SIGNALS:
    void willChange();
    void isRunningChanged();
    void liveChanged();
    void accessChanged();

private:
    friend class SharedInstance<FaceRecogniser>;
    FaceRecogniser();

    struct Sequence
    {
        qint64 deadlineMs = 0;
        QDateTime lastCollected;
        QList<Reading> readings;
        ReadingsHandler done;
        bool retained = false;
        std::unique_ptr<TaskSlot> poll;
    };

    void start();
    void stop();
    void store(Reading reading, qint64 capturedMs, quint64 generation);
    void collect(Sequence &sequence);
    void poll(SequenceId id);
    void finish(SequenceId id);

    bool m_isRunning = false;
    std::optional<Reading> m_live;
    Access m_access = Access::unknown;
    int m_clients = 0;
    std::optional<Reading> m_latest;
    // The program's time of one frame's capture time, taken at the first reading after a start.
    struct StampAnchor
    {
        QDateTime wall;
        qint64 capturedMs = 0;
    };
    std::optional<StampAnchor> m_stampAnchor;
    // Bumped at every stop, so a reading of a frame from before it is dropped.
    std::atomic<quint64> m_generation {0};
    CaptureSession m_session;
    std::unique_ptr<FaceAnalysisWorker> m_worker;
    TaskSlot m_startSlot;
    TaskSlot m_stopSlot;
    std::map<SequenceId, Sequence> m_sequences;
    SequenceId m_nextSequence = 1;
};

QString toString(FaceRecogniser::Access access);
