#include "model/UpdateFlow.h"

#include "core/Graphemes.h"
#include "core/Publish.h"

namespace {

constexpr qreal kIdleBodyPt = 135;
constexpr qreal kCheckingBodyPt = 185;
constexpr qreal kProgressBodyPt = 193;
constexpr qreal kAvailableBodyPt = 201;
// The release-note card: its top padding, its own padding, and one line.
constexpr qreal kNoteCardTopPt = 16;
constexpr qreal kNoteCardPaddingPt = 22;
constexpr qreal kNoteLinePt = 18;
constexpr int kShownNotes = 3;
constexpr int kOneLineNoteLength = 56;

} // namespace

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

UpdateFlow::State UpdateFlow::State::extracting(std::optional<double> fraction)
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

UpdateFlow::State UpdateFlow::State::failed(const QString &message)
{
    State state = of(Kind::failed);
    state.message = message;
    return state;
}

void UpdateFlow::setState(const State &state)
{
    publish(*this, m_state, state, &UpdateFlow::stateChanged);
}

void UpdateFlow::transition(const State &state)
{
    if (state != m_state)
        setState(state);
}

void UpdateFlow::answer(Choice choice)
{
    if (m_reply) {
        // Cleared before the call, so a second answer reaches no reply.
        const std::function<void(Choice)> reply = std::move(m_reply);
        m_reply = nullptr;
        reply(choice);
        if (choice != Choice::install)
            transition(State::of(State::Kind::idle));
        return;
    }
    if (m_state.kind != State::Kind::available && m_state.kind != State::Kind::readyToInstall)
        transition(State::of(State::Kind::idle));
}

qreal UpdateFlow::peekBodyHeight(const State &state)
{
    using Kind = State::Kind;
    switch (state.kind) {
    case Kind::idle:
    case Kind::upToDate:
        return kIdleBodyPt;
    case Kind::checking:
    case Kind::failed:
        return kCheckingBodyPt;
    case Kind::downloading:
    case Kind::extracting:
    case Kind::readyToInstall:
    case Kind::installing:
        return kProgressBodyPt;
    case Kind::available: {
        if (state.notes.isEmpty())
            return kAvailableBodyPt;
        int lines = 0;
        for (const QString &note : state.notes.mid(0, kShownNotes))
            lines += Graphemes::count(note) > kOneLineNoteLength ? 2 : 1;
        return kAvailableBodyPt + kNoteCardTopPt + kNoteCardPaddingPt + kNoteLinePt * lines;
    }
    }
    return kIdleBodyPt;
}
