/*
 * Drives the update peek from a check through offer, download, extraction and install, or to a
 * failure. Updater events first store or drop callbacks, then go through transition(), which
 * ignores repeats, publishes through setState() and logs. In the other direction, answer(),
 * cancelDownload() and tryAgain() call the stored callbacks and can return the state to idle.
 * Callbacks are in place before the state is published, so code reacting to the change can already
 * use them. One timed slot clears "up to date" and failures, except a failure held for a panel
 * that has not shown it.
 */
#include "model/UpdateFlow.h"

#include "core/DecimalText.h"
#include "core/Graphemes.h"
#include "core/Log.h"
#include "core/LogFile.h"
#include "core/Publish.h"

#include <algorithm>
#include <cmath>

namespace {

// Some heights serve several states: idle also covers "up to date", checking is the base for a
// failure, and progress covers downloading through installing.
constexpr qreal kIdleBodyPt = 135;
constexpr qreal kCheckingBodyPt = 185;
constexpr qreal kProgressBodyPt = 193;
constexpr qreal kAvailableBodyPt = 201;
// The release-note card: its top padding, its own padding, and one line.
constexpr qreal kNoteCardTopPt = 16;
constexpr qreal kNoteCardPaddingPt = 22;
constexpr qreal kNoteLinePt = 18;
// Notes past the third add no height.
constexpr int kShownNotes = 3;
constexpr int kOneLineNoteLength = 56;
// A failure's message past this length takes its second line (the subtitle holds two), and
// the body grows by it so the message is not cut. Estimated from the length, with a margin:
// the subtitle's line holds about 54 characters of ordinary text.
constexpr int kOneLineMessageLength = 48;
constexpr qreal kMessageLinePt = 22;

constexpr auto kUnknownVersion = "the update";

// A text in double quotes with the usual escapes; other control characters as \u{hex}.
QString quoted(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\u{%1}").arg(c.unicode(), 0, 16);
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

double clamped(double fraction)
{
    return std::min(std::max(fraction, 0.0), 1.0);
}

} // namespace

// The named constructors below start from this, so fields that do not belong to a kind keep their
// defaults. Equality compares every field, and a stray payload would defeat both the repeat test
// in transition() and the expected-state test in clear().
UpdateFlow::State UpdateFlow::State::of(Kind kind)
{
    State state;
    state.kind = kind;
    return state;
}

UpdateFlow::State UpdateFlow::State::available(
    const QString &version, const QStringList &notes, std::optional<qint64> size)
{
    State state = of(Kind::available);
    state.version = version;
    state.notes = notes;
    state.downloadSize = size;
    return state;
}

UpdateFlow::State UpdateFlow::State::downloading(std::optional<double> fraction)
{
    State state = of(Kind::downloading);
    state.fraction = fraction;
    return state;
}

UpdateFlow::State UpdateFlow::State::extracting(double fraction)
{
    State state = of(Kind::extracting);
    state.fraction = fraction;
    return state;
}

UpdateFlow::State UpdateFlow::State::readyToInstall(const QString &version)
{
    State state = of(Kind::readyToInstall);
    state.version = version;
    return state;
}

UpdateFlow::State UpdateFlow::State::failed(const QString &message, const QString &footer)
{
    State state = of(Kind::failed);
    state.message = message;
    state.footer = footer;
    return state;
}

void UpdateFlow::setState(const State &state)
{
    // Setting an equal state keeps the hold on an unseen failure. The reset comes before
    // publishing, so a hold placed in response to the new state is not wiped.
    if (!(state == m_state))
        m_failureUnseen = false;
    publish(*this, m_state, state, &UpdateFlow::stateChanged);
}

void UpdateFlow::setForRendering(const State &state)
{
    // Other states carry no version, so they leave the last one in place.
    if (state.awaitsAnswer())
        m_version = state.version;
    setState(state);
}

void UpdateFlow::transition(const State &state)
{
    if (state == m_state)
        return;
    setState(state);
    // Progress is logged once per whole percent, as the peek shows it: a download that
    // trickles in would otherwise write a line for every chunk.
    std::optional<ProgressStep> step;
    // Fractions 0.421 and 0.427 both give 42, so the second is published but not logged. The kind
    // is part of the step, so extraction at 42 percent is still logged after a download at 42
    // percent.
    if (state.fraction && (state.kind == State::Kind::downloading || state.kind == State::Kind::extracting))
        step = ProgressStep {state.kind, int(std::floor(*state.fraction * 100))};
    const bool sameStep = step && step == m_loggedStep;
    // Stored even when empty: any state without a percentage forgets the last step, so a second
    // download logs its first percent again.
    m_loggedStep = step;
    if (sameStep)
        return;
    const QString text = stateText(state);
    Log::trace(QStringLiteral("update: ") + text);
    log(text);
}

void UpdateFlow::answer(Choice choice)
{
    if (m_reply) {
        // Cleared before the call, so a second answer reaches no reply.
        const std::function<void(Choice)> reply = std::move(m_reply);
        // A moved-from std::function has an unspecified value. Only this assignment guarantees
        // that hasPendingReply() turns false.
        m_reply = nullptr;
        reply(choice);
        // After an install choice the state is left to the updater's next events. Otherwise the
        // offer ends here, and if the reply has already brought the flow to idle this does
        // nothing.
        if (choice != Choice::install)
            transition(State::of(State::Kind::idle));
        return;
    }
    // With no reply waiting the choice itself does not matter: a failure or "up to date" is
    // dismissed, while an offer stays as it is.
    if (!m_state.awaitsAnswer())
        transition(State::of(State::Kind::idle));
}

void UpdateFlow::clear(double seconds, const State &expected)
{
    // The slot ends with the flow, so a pending clearing never outlives it.
    m_dismissal.schedule(qint64(seconds * 1000), [this, expected] {
        // The comparison covers the payload too, so a failure with another message is not cleared
        // by this timer. A held failure also survives it; failureShown() then schedules a fresh
        // one.
        if (m_state == expected && !m_failureUnseen)
            transition(State::of(State::Kind::idle));
    });
}

void UpdateFlow::holdFailureUntilShown()
{
    if (m_state.kind == State::Kind::failed)
        m_failureUnseen = true;
}

void UpdateFlow::failureShown()
{
    if (m_state.kind != State::Kind::failed)
        return;
    m_failureUnseen = false;
    // Replaces the clearing scheduled by failure(), so the full 15 seconds count from now. Each
    // further call while the failure shows starts them again.
    clear(kFailedSeconds, m_state);
}

void UpdateFlow::checkStarted()
{
    transition(State::of(State::Kind::checking));
}

void UpdateFlow::found(const QString &version, const QStringList &notes, std::optional<qint64> sizeBytes,
    bool alreadyDownloaded, Reply reply)
{
    // A clearing left over from an earlier result has no business with the new offer.
    m_dismissal.cancel();
    m_version = version;
    m_reply = std::move(reply);
    // A ready update carries only its version; the notes and the size are dropped on this path.
    if (alreadyDownloaded)
        transition(State::readyToInstall(version));
    else
        transition(State::available(version, notes, sizeBytes));
}

void UpdateFlow::downloadStarted(std::function<void()> cancellation)
{
    m_cancellation = std::move(cancellation);
    transition(State::downloading(std::nullopt));
}

void UpdateFlow::downloadProgress(double fraction)
{
    // Progress that arrives after a cancel or a failure is ignored; otherwise it would bring the
    // download back on screen.
    if (m_state.kind == State::Kind::downloading)
        transition(State::downloading(clamped(fraction)));
}

void UpdateFlow::extractionProgress(double fraction)
{
    // Extraction ends the time in which the download can be cancelled, so a later cancelDownload()
    // finds nothing to call.
    m_cancellation = nullptr;
    transition(State::extracting(clamped(fraction)));
}

void UpdateFlow::readyToInstall(Reply reply)
{
    m_reply = std::move(reply);
    // The version comes from the earlier found(), as this event brings none. The fallback text
    // fills in when no version is remembered.
    transition(State::readyToInstall(m_version.isEmpty() ? QString::fromLatin1(kUnknownVersion) : m_version));
}

void UpdateFlow::installStarted()
{
    m_cancellation = nullptr;
    transition(State::of(State::Kind::installing));
}

void UpdateFlow::nothingFound()
{
    transition(State::of(State::Kind::upToDate));
    // Runs even when the state was already "up to date" and the transition did nothing, so a
    // repeated result gets its full 2.6 seconds.
    clear(kUpToDateSeconds, State::of(State::Kind::upToDate));
}

void UpdateFlow::failure(const QString &message, const QString &footer)
{
    m_reply = nullptr;
    m_cancellation = nullptr;
    transition(State::failed(message, footer));
    // Comes after the transition, during which a panel may already have placed its hold. The timer
    // then still fires, but finds the failure unseen and leaves it.
    clear(kFailedSeconds, State::failed(message, footer));
}

void UpdateFlow::finished()
{
    m_reply = nullptr;
    m_cancellation = nullptr;
    // A failure or "up to date" stays until its own clearing or the user's dismissal.
    if (m_state.kind == State::Kind::failed || m_state.kind == State::Kind::upToDate)
        return;
    // Reached only when the cycle ends without a lasting result; after a failure or "up to date"
    // the version is kept.
    m_version.clear();
    transition(State::of(State::Kind::idle));
}

void UpdateFlow::cancelDownload()
{
    // Taken first: the cancellation may call back into the flow.
    const std::function<void()> cancellation = std::move(m_cancellation);
    m_cancellation = nullptr;
    if (cancellation)
        cancellation();
    // Does nothing if the cancellation already led to idle, for example through finished().
    transition(State::of(State::Kind::idle));
}

void UpdateFlow::tryAgain()
{
    // Leaves the failure before the new check reports anything. With no check installed, Try Again
    // amounts to a dismissal. The callback is kept, not moved out, so it can serve again.
    transition(State::of(State::Kind::idle));
    if (m_checkAgain)
        m_checkAgain();
}

QString UpdateFlow::stateText(const State &state)
{
    using Kind = State::Kind;
    const auto fraction = [](double f) { return DecimalText::shortest(f); };
    switch (state.kind) {
    case Kind::idle:
        return QStringLiteral("idle");
    case Kind::checking:
        return QStringLiteral("checking");
    case Kind::installing:
        return QStringLiteral("installing");
    case Kind::upToDate:
        return QStringLiteral("upToDate");
    case Kind::available: {
        QStringList notes;
        for (const QString &note : state.notes)
            notes << quoted(note);
        const QString size
            = state.downloadSize ? QStringLiteral("Optional(%1)").arg(*state.downloadSize) : QStringLiteral("nil");
        // The arg() overload with several strings substitutes them in one pass, so a "%2" inside a
        // version or a note stays literal text.
        return QStringLiteral("available(version: %1, notes: [%2], sizeBytes: %3)")
            .arg(quoted(state.version), notes.join(QStringLiteral(", ")), size);
    }
    case Kind::downloading:
        return QStringLiteral("downloading(fraction: %1)")
            .arg(
                state.fraction ? QStringLiteral("Optional(%1)").arg(fraction(*state.fraction)) : QStringLiteral("nil"));
    case Kind::extracting:
        return QStringLiteral("extracting(fraction: %1)").arg(fraction(state.fraction.value_or(0)));
    case Kind::readyToInstall:
        return QStringLiteral("readyToInstall(version: %1)").arg(quoted(state.version));
    case Kind::failed:
        return QStringLiteral("failed(%1)").arg(quoted(state.message));
    }
    // The switch has no default, which lets the compiler warn when a new kind is not handled; this
    // line only serves a value outside the enum.
    return {};
}

void UpdateFlow::log(const QString &message)
{
    LogFile::append(QString::fromLatin1(kLogFileName), message);
}

qreal UpdateFlow::peekBodyHeight(const State &state)
{
    using Kind = State::Kind;
    switch (state.kind) {
    case Kind::idle:
    case Kind::upToDate:
        return kIdleBodyPt;
    case Kind::checking:
        return kCheckingBodyPt;
    case Kind::failed:
        // A message counted at 48 gives 185 points, one at 49 gives 185 + 22 = 207.
        return kCheckingBodyPt + (Graphemes::count(state.message) > kOneLineMessageLength ? kMessageLinePt : 0);
    case Kind::downloading:
    case Kind::extracting:
    case Kind::readyToInstall:
    case Kind::installing:
        return kProgressBodyPt;
    case Kind::available: {
        if (state.notes.isEmpty())
            return kAvailableBodyPt;
        int lines = 0;
        // Notes of 40, 57 and 10 characters count 1 + 2 + 1 = 4 lines, so the body is 201 + 16 +
        // 22 + 4 * 18 = 311 points.
        for (const QString &note : state.notes.mid(0, kShownNotes))
            lines += Graphemes::count(note) > kOneLineNoteLength ? 2 : 1;
        return kAvailableBodyPt + kNoteCardTopPt + kNoteCardPaddingPt + kNoteLinePt * lines;
    }
    }
    return kIdleBodyPt;
}
