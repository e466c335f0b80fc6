/*
 * Runs one meeting at a time, from the request to start through to a listed and perhaps stored
 * session. A start waits for the speech model and then for the capture's answer; an end stops the
 * capture, waits for the recogniser's last phrase and only then builds the session. m_starting and
 * m_finishing mark those waits, which the state alone does not show. The setters at the end emit
 * willChange before a field changes and that field's own signal after it.
 */
#include "services/MeetingController.h"

#include "core/BackgroundJobs.h"
#include "core/IcuFormat.h"
#include "core/Paths.h"
#include "core/WallClock.h"
#include "services/Haptics.h"
#include "services/MeetingStore.h"
#include "services/Settings.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <cmath>

MeetingController::MeetingController()
    : m_storage(MeetingStore::folder())
{
    (void)Paths::ensurePrivateDir(m_storage); // a folder that cannot be made fails reads and writes silently
    connect(&m_transcriber, &MeetingTranscriber::linesChanged, this, &MeetingController::transcriptChanged);
    connect(&m_transcriber, &MeetingTranscriber::partialChanged, this, &MeetingController::transcriptChanged);
    // Runs on the capture thread and touches nothing of ours but the transcriber.
    m_recorder.onBuffer = [transcriber = &m_transcriber](const PcmBuffer &buffer) { transcriber->append(buffer); };
    // An interruption ends the meeting the way stop() does, but carries its message into the
    // failed state. It is ignored while a finish already waits, because a second finishAudio()
    // would replace the waiting callback.
    m_recorder.onInterruption = [this](const QString &message) {
        if (m_state.kind == State::Kind::recording && !m_finishing)
            finish(message);
    };
    loadInBackground();
}

MeetingController::~MeetingController()
{
    // The buffer callback holds a bare pointer to m_transcriber, so the capture has to end before
    // that member goes. Keep m_recorder declared after m_transcriber, so that it is also destroyed
    // first.
    m_recorder.stop();
}

void MeetingController::loadInBackground()
{
    const QPointer<MeetingController> self(this);
    const QString folder = m_storage;
    BackgroundJobs::start([self, folder] {
        QList<Session> loaded = MeetingStore::load(folder);
        // The worker only carries `self` along; it is tested in the queued call on the
        // application's thread, where the controller cannot vanish between the test and the use.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, loaded = std::move(loaded)]() mutable {
                if (self)
                    self->finishLoading(std::move(loaded));
            },
            Qt::QueuedConnection);
    });
}

void MeetingController::finishLoading(QList<Session> loaded)
{
    // Meetings that finished before the stored ones arrived stay, newest first, each once.
    // (Two stored files holding one identifier both load, as they would alone.)
    QList<Session> merged = m_sessions;
    for (Session &session : loaded) {
        // A meeting finished and written while the load ran can turn up in both lists. With C in
        // memory and C, B, A loaded, the result is C, B, A, with C as it was in memory.
        const bool finishedHere = std::any_of(
            m_sessions.cbegin(), m_sessions.cend(), [&](const Session &kept) { return kept.id == session.id; });
        if (!finishedHere)
            merged << std::move(session);
    }
    m_loading = false;
    emit willChange();
    m_sessions = std::move(merged);
    emit sessionsChanged();
    setLastSession(m_sessions.isEmpty() ? std::nullopt : std::optional<Session>(m_sessions.first()));
}

QStringList MeetingController::runningTranscript() const
{
    QStringList texts;
    for (const MeetingTranscriber::Line &line : m_transcriber.lines())
        texts << line.text;
    const QString partial = m_transcriber.partial().trimmed();
    if (!partial.isEmpty())
        texts << partial;
    return texts;
}

void MeetingController::start()
{
    if (m_state.kind == State::Kind::recording || m_starting || m_finishing)
        return;
    // Set before prepare(), which calls back at once when there is no locale. Set afterwards, the
    // flag would stay true and block each later start.
    m_starting = true;
    const QPointer<MeetingController> self(this);
    m_transcriber.prepare([self] {
        if (self)
            self->continueStart();
    });
}

void MeetingController::continueStart()
{
    // Asked only after prepare(), since a failed model load cannot show before the load was tried.
    const MeetingTranscriber::Availability availability = m_transcriber.availability();
    if (!availability.ready) {
        m_starting = false;
        setState(State::failed(availability.reason));
        return;
    }
    const QDateTime now = WallClock::current();
    // One clock reading serves the session and the transcriber, so line times and the duration
    // count from the same moment.
    m_startedAt = now;
    m_transcriber.setStartedAt(now);
    // The transcriber starts ahead of the capture so that a request is there for the first
    // buffers; append() drops what comes without one. If the capture then fails, the callback
    // below stops it again.
    m_transcriber.start();
    const QPointer<MeetingController> self(this);
    m_recorder.start([self](const std::optional<QString> &failure) {
        if (!self)
            return;
        self->m_starting = false;
        if (failure) {
            self->m_transcriber.stop();
            self->m_startedAt.reset();
            self->setState(State::failed(*failure));
            return;
        }
        // Reset before the state changes, so that a listener on stateChanged does not see the
        // previous meeting's length.
        self->setElapsed(0);
        self->setState(State::recording());
        // Each tick measures from the start time and does not add a second, so late ticks do not
        // add up to an error. A tick 61,250 ms after the start gives 61.25.
        self->m_ticker.scheduleRepeating(kTickMs, [self] {
            if (self && self->m_startedAt)
                self->setElapsed(double(self->m_startedAt->msecsTo(WallClock::current())) / 1000.0);
        });
        Haptics::levelChange();
    });
}

void MeetingController::stop()
{
    if (m_state.kind != State::Kind::recording || m_finishing)
        return;
    finish(std::nullopt);
}

void MeetingController::finish(const std::optional<QString> &failure)
{
    // The state stays at recording during the wait, so this flag is what turns away a second stop
    // or an interruption. It is set before finishAudio(), which may complete within the call.
    m_finishing = true;
    m_recorder.stop();
    m_ticker.cancel(); // the clock's last tick is the meeting's length
    // The recogniser still holds the last phrase; it gets its moment before the session is built.
    const QPointer<MeetingController> self(this);
    m_transcriber.finishAudio(kLastPhraseWaitMs, [self, failure] {
        if (self)
            self->completeFinish(failure);
    });
}

void MeetingController::completeFinish(const std::optional<QString> &failure)
{
    // By now the last phrase has been committed. This clears the partial text but leaves the
    // lines, which are read below.
    m_transcriber.stop();
    const QDateTime start = m_startedAt.value_or(WallClock::current());
    Session session;
    session.id = QUuid::createUuid();
    session.title = defaultTitle(start);
    session.startedAt = start;
    session.duration = m_elapsed;
    session.lines = m_transcriber.lines();
    m_startedAt.reset();
    // The flag is cleared and the lines are copied before the state changes, so a listener may
    // start the next meeting from stateChanged without emptying this one.
    m_finishing = false;
    setState(failure ? State::failed(*failure) : State::idle());
    // A meeting in which nothing was recognised leaves no session, neither in the list nor on
    // disk.
    if (!session.lines.isEmpty()) {
        emit willChange();
        m_sessions.prepend(session);
        emit sessionsChanged();
        setLastSession(session);
        if (Settings::shared().meetingKeepTranscripts())
            (void)MeetingStore::write(m_storage, session); // a failed write is silent; the session stays listed
    }
    Haptics::alignment();
}

void MeetingController::finishBeforeQuit()
{
    if (m_state.kind != State::Kind::recording)
        return;
    if (!m_finishing)
        finish(std::nullopt);
    // Runs the waiting completeFinish() inside this call, so the session is built before quitting
    // goes on. If finish() has already completed, no callback is left and nothing happens.
    m_transcriber.finishNow();
}

void MeetingController::clearError()
{
    if (m_state.kind == State::Kind::failed)
        setState(State::idle());
}

void MeetingController::discard(const Session &session)
{
    emit willChange();
    const qsizetype removed
        = m_sessions.removeIf([&](const Session &listed) { return listed.id == session.id; });
    if (removed > 0)
        emit sessionsChanged();
    // The last session becomes empty here; the next one in the list does not take its place.
    if (m_lastSession && m_lastSession->id == session.id)
        setLastSession(std::nullopt);
    MeetingStore::remove(m_storage, session.id);
}

void MeetingController::discardAll()
{
    // Files are found through the listed identifiers, so this has to come before clear(). Files
    // that load() could not decode are not listed and stay on disk.
    for (const Session &session : std::as_const(m_sessions))
        MeetingStore::remove(m_storage, session.id);
    emit willChange();
    m_sessions.clear();
    emit sessionsChanged();
    setLastSession(std::nullopt);
}

QString MeetingController::clock(double seconds)
{
    // Rounding comes before the split into fields, so 59.5 gives 1:00 and not 0:60. 1845 gives
    // 30:45, and 3661 gives 1:01:01.
    const qint64 s = qint64(std::round(seconds)); // halves away from zero
    if (s < 3600)
        return QString::asprintf("%d:%02d", int((s % 3600) / 60), int(s % 60));
    return QString::asprintf("%lld:%02d:%02d", s / 3600, int((s % 3600) / 60), int(s % 60));
}

QString MeetingController::defaultTitle(const QDateTime &start)
{
    return QStringLiteral("Meeting ") + IcuFormat::date(start, QStringLiteral("d MMM, HH:mm"));
}

MeetingController::Session MeetingController::fixtureSession(const std::optional<QString> &summary)
{
    Session session;
    session.id = QUuid::createUuid();
    session.title = QStringLiteral("Meeting 3 Sep, 14:30");
    session.startedAt = WallClock::current();
    session.duration = 1845;
    session.summary = summary;
    session.lines = {
        {QUuid::createUuid(), 12, QStringLiteral("So the migration is blocked on the schema change landing first.")},
        {QUuid::createUuid(), 31, QStringLiteral("I can have that up for review tomorrow morning.")},
        {QUuid::createUuid(), 44, QStringLiteral("Then we ship Thursday, assuming staging stays green.")},
    };
    return session;
}

void MeetingController::setStateForRendering(
    const State &state, double elapsed, const std::optional<Session> &lastSession)
{
    // Going through the setters sends the usual signals, while the recorder and the transcriber
    // are left alone.
    setState(state);
    setElapsed(elapsed);
    setLastSession(lastSession);
}

void MeetingController::setState(const State &state)
{
    // The message is part of the comparison, so a second failure with another reason still counts
    // as a change.
    if (m_state == state)
        return;
    emit willChange();
    m_state = state;
    emit stateChanged();
}

void MeetingController::setElapsed(double elapsed)
{
    if (m_elapsed == elapsed)
        return;
    emit willChange();
    m_elapsed = elapsed;
    emit elapsedChanged();
}

void MeetingController::setLastSession(const std::optional<Session> &session)
{
    if (m_lastSession == session)
        return;
    emit willChange();
    m_lastSession = session;
    emit lastSessionChanged();
}
