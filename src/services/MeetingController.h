// Meeting recording for the whole program: checks that transcription can run, starts the
// transcriber and then the capture, ticks a one-second clock, and turns each finished
// recording into a session that is listed first and, while the user keeps transcripts,
// stored as a file. Every failure a user can meet becomes a sentence in `state`.
#pragma once

#include "core/SharedInstance.h"
#include "core/TaskSlot.h"
#include "services/MeetingRecorder.h"
#include "services/MeetingSession.h"
#include "services/MeetingTranscriber.h"

#include <QObject>
#include <optional>

class MeetingController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingController)

public:
    using Session = MeetingSession;

    static constexpr qint64 kTickMs = 1000;
    // How long the end of a meeting waits for the recogniser's last phrase.
    static constexpr qint64 kLastPhraseWaitMs = 2000;

    struct State
    {
        enum class Kind { idle, recording, summarising, failed };
        Kind kind = Kind::idle;
        QString message; // for failed

        static State idle() { return {}; }
        static State recording() { return {Kind::recording, {}}; }
        static State summarising() { return {Kind::summarising, {}}; }
        static State failed(const QString &message) { return {Kind::failed, message}; }
        bool operator==(const State &) const = default;
    };

    static MeetingController &shared() { return SharedInstance<MeetingController>::get(); }
    static MeetingController *existing() { return SharedInstance<MeetingController>::existing(); }
    static void resetSharedForTesting() { SharedInstance<MeetingController>::resetForTesting(); }
    ~MeetingController() override;

    State state() const { return m_state; }
    double elapsed() const { return m_elapsed; }
    const QList<Session> &sessions() const { return m_sessions; }
    const std::optional<Session> &lastSession() const { return m_lastSession; }
    // The finished lines' texts, then the trimmed partial text when there is one.
    QStringList runningTranscript() const;
    MeetingTranscriber &transcriber() { return m_transcriber; }
    const MeetingTranscriber &transcriber() const { return m_transcriber; }
    // True until the stored sessions have been read (in the background, once).
    bool isLoading() const { return m_loading; }

    // Both return at once; the outcome shows in `state`. A start or stop that comes while an
    // earlier one still waits is ignored.
    void start();
    void stop();
    void clearError();
    void discard(const Session &session);
    void discardAll();
    // Quitting: a running recording is finished now, its partial phrase kept, and written
    // when transcripts are kept. Nothing else waits.
    void finishBeforeQuit();

    static QString clock(double seconds);
    static QString defaultTitle(const QDateTime &start);
    static Session fixtureSession(const std::optional<QString> &summary);

    // Render hooks.
    void setStateForRendering(const State &state, double elapsed, const std::optional<Session> &lastSession);

signals:
    void willChange();
    void stateChanged();
    void elapsedChanged();
    void sessionsChanged();
    void lastSessionChanged();
    void transcriptChanged();

private:
    friend class SharedInstance<MeetingController>;
    MeetingController();

    void loadInBackground();
    void finishLoading(QList<Session> loaded);
    void continueStart();
    void finish(const std::optional<QString> &failure);
    void completeFinish(const std::optional<QString> &failure);
    void setState(const State &state);
    void setElapsed(double elapsed);
    void setLastSession(const std::optional<Session> &session);

    MeetingTranscriber m_transcriber;
    MeetingRecorder m_recorder;
    State m_state;
    double m_elapsed = 0;
    QList<Session> m_sessions;
    std::optional<Session> m_lastSession;
    std::optional<QDateTime> m_startedAt;
    TaskSlot m_ticker;
    QString m_storage;
    bool m_loading = true;
    bool m_starting = false;
    bool m_finishing = false;
};
