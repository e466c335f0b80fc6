// Turns a meeting's system audio into timed lines of text, on this computer only. Buffers come
// in on the capture thread (append); everything else runs on the main thread. The lock guards
// the two things both threads touch: the request that takes audio now and the converter.
#pragma once

#include "core/PcmBuffer.h"
#include "core/TaskSlot.h"
#include "services/AudioConverter.h"
#include "services/MeetingSession.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class SpeechEngine;
class SpeechRequest;
struct SpeechResult;

class MeetingTranscriber : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingTranscriber)

public:
    using Line = MeetingLine;

    static constexpr qint64 kRotationMs = 45000;
    static constexpr int kTargetRate = 16000;
    // Output frames beyond the rate ratio, for the resampler's own slack.
    static constexpr int kCapacitySlackFrames = 1024;
    static constexpr auto kFallbackLocale = "en_US";

    struct Availability
    {
        bool ready = false;
        QString reason; // a whole sentence for the user when not ready

        static Availability isReady() { return {true, {}}; }
        static Availability unavailable(const QString &reason) { return {false, reason}; }
        bool operator==(const Availability &) const = default;
    };

    explicit MeetingTranscriber(QObject *parent = nullptr);
    ~MeetingTranscriber() override;

    // Speech needs no consent here; what is left is whether there is a model and it loads.
    Availability availability() const;
    // Loads the recogniser's model when it has not been loaded yet; `done` runs on the main
    // thread once it is loaded or has failed.
    void prepare(std::function<void()> done);
    // The locale of the recogniser: the system's when there is a model for it, else "en_US";
    // empty when there is none.
    QString recogniserLocale() const { return m_locale; }

    std::optional<QDateTime> startedAt() const { return m_startedAt; }
    void setStartedAt(std::optional<QDateTime> startedAt) { m_startedAt = std::move(startedAt); }

    void start();
    void stop();
    // Any thread. Dropped while no request takes audio (before start, after stop, mid-rotation).
    void append(const PcmBuffer &buffer);
    // Ends the audio of the request that takes it and waits, on the scheduler, up to `waitMs`
    // for that request's last result, so the meeting's last phrase is kept; when none comes the
    // partial text is committed. `done` then runs once.
    void finishAudio(qint64 waitMs, std::function<void()> done);
    // Ends a waiting finishAudio at once, committing the partial text.
    void finishNow();
    bool isFinishing() const { return bool(m_finished); }

    // 16 kHz mono float, with the caller's converter reused while the input format stays the
    // same and replaced when it changes. Nothing when no usable audio comes out.
    static std::optional<PcmBuffer> downmix(const PcmBuffer &buffer, std::unique_ptr<AudioConverter> &converter);

    // Render hook: every text but the last becomes a line at its index in seconds; the last
    // is the partial text.
    void preview(const QStringList &texts);

    const QList<Line> &lines() const { return m_lines; }
    const QString &partial() const { return m_partial; }

signals:
    void linesChanged();
    void partialChanged();

private:
    void beginTask();
    void rotate();
    void commit(const QString &text);
    void setPartial(const QString &text);
    void handle(quint64 serial, const SpeechResult &result);
    std::shared_ptr<SpeechRequest> takeLiveRequest();

    SpeechEngine &m_engine;
    QString m_locale;
    QList<Line> m_lines;
    QString m_partial;
    std::optional<QDateTime> m_startedAt;
    // Serial of the current task; 0 when none has begun since creation or stop().
    quint64 m_task = 0;
    quint64 m_lastSerial = 0;
    TaskSlot m_rotation;

    QMutex m_lock;
    std::shared_ptr<SpeechRequest> m_liveRequest;
    std::unique_ptr<AudioConverter> m_converter;

    quint64 m_awaited = 0;
    TaskSlot m_finalWait;
    std::function<void()> m_finished;
};
