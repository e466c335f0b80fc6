#include "platform/SelectionReaderX11.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>

namespace {

constexpr auto kPropertyName = "_QUILLBEAM_SELECTION";

// Text targets in the order they are asked for, and whether their bytes are UTF-8.
constexpr struct
{
    const char *name;
    bool utf8;
} kTextTargets[] = {
    {"UTF8_STRING", true},
    {"text/plain;charset=utf-8", true},
    {"text/plain", true},
    {"STRING", false},
};

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

template<typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template<typename T> Reply<T> reply(T *raw)
{
    return Reply<T>(raw, &std::free);
}

// The length xcb gives is in bytes already, whatever the format.
QByteArray valueOf(xcb_get_property_reply_t *answer)
{
    return QByteArray(static_cast<const char *>(xcb_get_property_value(answer)), xcb_get_property_value_length(answer));
}

// A property's value, taken up to `bytes` (nothing but its length when 0).
Reply<xcb_get_property_reply_t> propertyOf(
    xcb_connection_t *c, xcb_window_t window, xcb_atom_t property, qsizetype bytes)
{
    return reply(xcb_get_property_reply(
        c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, quint32((bytes + 3) / 4)), nullptr));
}

// A drop's leftover window holds a property per target asked for, all taken alike, and lasts as
// long as its source: it is never finished by an answer or an end piece.
bool isDropLeftover(xcb_atom_t property)
{
    return property == XCB_ATOM_NONE;
}

} // namespace

SelectionReaderX11::SelectionReaderX11(QStringList markerTypes, bool (*isConcealed)(const Contents &))
    : m_markerTypes(std::move(markerTypes))
    , m_isConcealed(isConcealed)
{
}

SelectionReaderX11::~SelectionReaderX11()
{
    if (m_window && m_x.isConnected())
        xcb_destroy_window(m_x.get(), m_window);
}

bool SelectionReaderX11::ensureWindow()
{
    if (m_window && m_x.isConnected())
        return true;
    if (!m_x.isConnected()) {
        // Windows of a connection that broke are gone, and so is what was known through it.
        m_leftovers.clear();
        m_known[0].reset();
        m_known[1].reset();
    }
    m_window = 0;
    if (!m_x.ensure())
        return false;
    xcb_connection_t *c = m_x.get();
    // Unmapped and never shown: only a place for the owners to put their answers.
    m_window = xcb_generate_id(c);
    const quint32 events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, m_x.root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    m_selections[0] = m_x.atom("CLIPBOARD");
    m_selections[1] = XCB_ATOM_PRIMARY;
    m_property = m_x.atom(kPropertyName);
    (void)m_x.atom("INCR");
    return m_selections[0] != XCB_ATOM_NONE && m_property != XCB_ATOM_NONE;
}

bool SelectionReaderX11::waitFor(qint64 deadlineMs, const std::function<bool(xcb_generic_event_t *)> &matches)
{
    xcb_connection_t *c = m_x.get();
    xcb_flush(c);
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            // A leftover's event is never one on our window, which `matches` looks for.
            (void)takeLeftover(event);
            const bool hit = matches(event);
            std::free(event);
            if (hit)
                return true;
        }
        xcb_flush(c);
        if (xcb_connection_has_error(c))
            return false;
        const qint64 left = deadlineMs - nowMs();
        if (left <= 0)
            return false;
        pollfd descriptor {m_x.fileDescriptor(), POLLIN, 0};
        (void)::poll(&descriptor, 1, int(left));
    }
}

SelectionReaderX11::Wait SelectionReaderX11::convert(xcb_atom_t target, qint64 deadlineMs, int answerMs)
{
    xcb_connection_t *c = m_x.get();
    xcb_delete_property(c, m_window, m_property);
    xcb_convert_selection(c, m_window, m_selection, target, m_property, XCB_CURRENT_TIME);
    const qint64 deadline = std::min(deadlineMs, nowMs() + answerMs);
    xcb_atom_t answered = XCB_ATOM_NONE;
    const bool arrived = waitFor(deadline, [&](xcb_generic_event_t *event) {
        if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
            return false;
        const auto *notify = reinterpret_cast<xcb_selection_notify_event_t *>(event);
        if (notify->requestor != m_window || notify->selection != m_selection || notify->target != target)
            return false;
        answered = notify->property;
        return true;
    });
    if (!arrived)
        return Wait::Silent;
    return answered == XCB_ATOM_NONE ? Wait::Refused : Wait::Answered;
}

std::optional<SelectionReaderX11::Taken> SelectionReaderX11::takeProperty(qsizetype maxBytes, qint64 deadlineMs)
{
    xcb_connection_t *c = m_x.get();
    const auto get = [&](qsizetype bytes) {
        return reply(xcb_get_property_reply(c,
            xcb_get_property(c, 1, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, quint32((bytes + 3) / 4)),
            nullptr));
    };
    auto first = get(maxBytes);
    if (!first)
        return std::nullopt;
    if (first->type != m_x.atom("INCR")) {
        // A longer value is cut to its start; the rest is left to be deleted with the property.
        if (first->bytes_after > 0) {
            xcb_delete_property(c, m_window, m_property);
            return Taken {valueOf(first.get()).left(maxBytes), Arrival::Capped};
        }
        return Taken {valueOf(first.get()).left(maxBytes), Arrival::Whole};
    }
    // Piece by piece: each deletion of the property asks the owner for the next piece, and an
    // empty piece ends the value. A transfer still under way when the cap or the deadline is
    // reached is left to the owner, on this window (leave()).
    QByteArray bytes;
    for (;;) {
        const bool more = waitFor(deadlineMs, [&](xcb_generic_event_t *event) {
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                return false;
            const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
            return notify->window == m_window && notify->atom == m_property && notify->state == XCB_PROPERTY_NEW_VALUE;
        });
        // What came before the owner fell silent is only a start, never taken for the whole.
        if (!more)
            return Taken {bytes, Arrival::Stopped, true};
        auto piece = get(maxBytes - bytes.size() + 4);
        if (!piece)
            return std::nullopt;
        const QByteArray value = valueOf(piece.get());
        if (value.isEmpty())
            return Taken {bytes, Arrival::Whole};
        bytes += value;
        // A piece longer than asked for was not deleted by the reading.
        if (piece->bytes_after > 0)
            xcb_delete_property(c, m_window, m_property);
        if (bytes.size() >= maxBytes) {
            bytes.truncate(maxBytes);
            return Taken {bytes, Arrival::Capped, true};
        }
    }
}

void SelectionReaderX11::leave(bool answering, std::optional<Leftover> keeping)
{
    if (!m_window || !m_x.isConnected())
        return;
    xcb_connection_t *c = m_x.get();
    Leftover left = keeping ? std::move(*keeping) : Leftover {};
    left.window = m_window;
    left.property = m_property;
    left.owner = m_owner;
    left.answering = answering;
    m_window = 0;
    // The owner's end is the transfer's end: told by the server once its window goes.
    const quint32 events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    const bool ownerThere = left.owner != XCB_WINDOW_NONE
        && !reply(
            xcb_request_check(c, xcb_change_window_attributes_checked(c, left.owner, XCB_CW_EVENT_MASK, &events)));
    if (!ownerThere) {
        xcb_destroy_window(c, left.window);
        xcb_flush(c);
        return;
    }
    m_leftovers.push_back(std::move(left));
}

bool SelectionReaderX11::isBusy(xcb_window_t owner) const
{
    return std::any_of(
        m_leftovers.cbegin(), m_leftovers.cend(), [owner](const Leftover &left) { return left.owner == owner; });
}

void SelectionReaderX11::endLeftover(size_t index)
{
    Leftover &left = m_leftovers[index];
    xcb_destroy_window(m_x.get(), left.window);
    xcb_flush(m_x.get());
    m_leftovers.erase(m_leftovers.begin() + qsizetype(index));
}

bool SelectionReaderX11::takeLeftover(xcb_generic_event_t *event)
{
    const uint8_t type = event->response_type & 0x7f;
    const auto find
        = [this](const auto &matches) { return std::find_if(m_leftovers.begin(), m_leftovers.end(), matches); };
    if (type == XCB_DESTROY_NOTIFY) {
        const auto *gone = reinterpret_cast<xcb_destroy_notify_event_t *>(event);
        bool ours = false;
        for (size_t i = m_leftovers.size(); i-- > 0;) {
            if (m_leftovers[i].owner == gone->window) {
                endLeftover(i);
                ours = true;
            }
        }
        return ours;
    }
    xcb_window_t window = XCB_WINDOW_NONE;
    if (type == XCB_SELECTION_NOTIFY)
        window = reinterpret_cast<xcb_selection_notify_event_t *>(event)->requestor;
    else if (type == XCB_PROPERTY_NOTIFY)
        window = reinterpret_cast<xcb_property_notify_event_t *>(event)->window;
    else
        return false;
    const auto it = find([window](const Leftover &left) { return left.window == window; });
    if (it == m_leftovers.end())
        return false;
    const size_t index = size_t(it - m_leftovers.begin());
    if (type == XCB_SELECTION_NOTIFY)
        takeLateAnswer(index, reinterpret_cast<xcb_selection_notify_event_t *>(event));
    else
        takePiece(index, reinterpret_cast<xcb_property_notify_event_t *>(event));
    return true;
}

void SelectionReaderX11::takeLateAnswer(size_t index, const xcb_selection_notify_event_t *notify)
{
    xcb_connection_t *c = m_x.get();
    Leftover &left = m_leftovers[index];
    const bool drop = isDropLeftover(left.property);
    if (!left.answering && !drop)
        return;
    if (notify->property == XCB_ATOM_NONE) {
        if (!drop)
            endLeftover(index);
        return;
    }
    // A late answer: whole, or the start of pieces that follow the deletion.
    auto value = propertyOf(c, left.window, notify->property, left.keeps ? kMaxTextBytes : 0);
    if (!value) {
        endLeftover(index);
        return;
    }
    xcb_delete_property(c, left.window, notify->property);
    xcb_flush(c);
    if (value->type == m_x.atom("INCR")) {
        left.answering = false;
        return;
    }
    left.bytes = valueOf(value.get());
    left.capped = value->bytes_after > 0;
    if (!drop)
        finishLeftover(index);
}

void SelectionReaderX11::takePiece(size_t index, const xcb_property_notify_event_t *notify)
{
    xcb_connection_t *c = m_x.get();
    Leftover &left = m_leftovers[index];
    const bool drop = isDropLeftover(left.property);
    if (notify->state != XCB_PROPERTY_NEW_VALUE || (!drop && (left.answering || notify->atom != left.property)))
        return;
    // Kept pieces are taken whole up to the cap; beyond it, and for the rest, only their length.
    const qsizetype room = left.keeps ? std::max<qsizetype>(0, kMaxTextBytes - left.bytes.size()) : 0;
    auto piece = propertyOf(c, left.window, notify->atom, room);
    if (!piece) {
        endLeftover(index);
        return;
    }
    const QByteArray value = valueOf(piece.get());
    if (value.isEmpty() && piece->bytes_after == 0) {
        if (!drop)
            finishLeftover(index);
        return;
    }
    left.bytes += value;
    left.capped = left.capped || piece->bytes_after > 0 || left.bytes.size() > kMaxTextBytes;
    // An empty ask deletes nothing, and a piece left in place would stop the owner.
    if (piece->bytes_after > 0)
        xcb_delete_property(c, left.window, notify->atom);
    xcb_flush(c);
}

void SelectionReaderX11::finishLeftover(size_t index)
{
    const Leftover &left = m_leftovers[index];
    if (left.keeps) {
        std::optional<Known> &known = m_known[left.slot];
        if (known && known->copy == left.copy && known->owner == left.owner) {
            Contents contents = left.contents;
            const QByteArray bytes = left.bytes.left(kMaxTextBytes);
            contents.text = left.utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
            contents.arrival = left.capped ? Arrival::Capped : Arrival::Whole;
            known->contents = contents;
            known->concealed = false;
        }
    }
    endLeftover(index);
}

bool SelectionReaderX11::pump()
{
    if (m_leftovers.empty())
        return false;
    if (!m_x.isConnected()) {
        m_leftovers.clear();
        return false;
    }
    xcb_connection_t *c = m_x.get();
    while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
        (void)takeLeftover(event);
        std::free(event);
    }
    xcb_flush(c);
    return !m_leftovers.empty() && m_x.isConnected();
}

std::optional<SelectionReaderX11::Contents> SelectionReaderX11::read(Selection which, const Asking &asking)
{
    if (!ensureWindow())
        return std::nullopt;
    const int slot = which == Selection::Primary ? 1 : 0;
    m_selection = m_selections[slot];
    xcb_connection_t *c = m_x.get();
    auto owner = reply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_selection), nullptr));
    if (!owner)
        return std::nullopt;
    Contents contents;
    if (owner->owner == XCB_WINDOW_NONE)
        return contents;
    m_owner = owner->owner;
    const qint64 deadline = nowMs() + asking.readingMs;
    // An owner still handing over a transfer given up serves nobody else meanwhile (and that
    // transfer may well be this copy): it is not asked before it is done.
    if (isBusy(m_owner) && !waitFor(deadline, [&](xcb_generic_event_t *) { return !isBusy(m_owner); })
        && isBusy(m_owner))
        return std::nullopt;
    const auto concealing = [&](Contents read) {
        if (asking.conceal && m_isConcealed && m_isConcealed(read)) {
            read.text.reset();
            read.arrival = Arrival::Whole;
        }
        return read;
    };
    std::optional<Known> &known = m_known[slot];
    if (asking.copy && known && known->copy == *asking.copy && known->owner == m_owner) {
        const bool complete
            = known->contents && known->contents->arrival != Arrival::Stopped && !(known->concealed && !asking.conceal);
        // A copy given up is asked again only by a reading that would wait longer for it.
        if (complete || (!known->concealed && asking.answerMs <= known->answerMs))
            return known->contents ? std::optional(concealing(*known->contents)) : std::nullopt;
    }
    if (owner->owner == m_silentOwner[slot] && nowMs() - m_silentSinceMs[slot] < kSilentRestMs
        && asking.answerMs <= m_silentAnswerMs[slot])
        return std::nullopt;
    const auto remember = [&](const std::optional<Contents> &read, bool concealed) {
        if (asking.copy)
            known = Known {*asking.copy, m_owner, read, asking.answerMs, concealed};
        return read;
    };
    const auto giveUp = [&] {
        m_silentOwner[slot] = m_owner;
        m_silentSinceMs[slot] = nowMs();
        m_silentAnswerMs[slot] = asking.answerMs;
        return remember(std::nullopt, false);
    };

    const xcb_atom_t targetsAtom = m_x.atom("TARGETS");
    switch (convert(targetsAtom, deadline, asking.answerMs)) {
    case Wait::Silent:
        leave(true);
        return giveUp();
    case Wait::Refused:
        return contents;
    case Wait::Answered:
        break;
    }
    const std::optional<Taken> list = takeProperty(kMaxTargets * 4, deadline);
    if (list && list->open)
        leave(false);
    if (!list || list->arrival == Arrival::Stopped)
        return giveUp();
    const QHash<QString, xcb_atom_t> byName = targetsByName(list->bytes, contents);
    if (!ensureWindow())
        return std::nullopt;
    switch (readMarkers(byName, deadline, asking.answerMs, contents)) {
    case Took::Read:
        break;
    case Took::GaveUp:
        return giveUp();
    case Took::Lost:
        return std::nullopt;
    }
    // A concealed copy's text never reaches this process.
    if (asking.conceal && m_isConcealed && m_isConcealed(contents))
        return remember(contents, true);
    if (readText(byName, deadline, slot, asking, contents) == Took::GaveUp)
        return giveUp();
    return remember(contents, false);
}

QHash<QString, xcb_atom_t> SelectionReaderX11::targetsByName(const QByteArray &list, Contents &contents)
{
    xcb_connection_t *c = m_x.get();
    std::vector<xcb_atom_t> targets(size_t(list.size() / 4));
    std::memcpy(targets.data(), list.constData(), targets.size() * 4);
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    cookies.reserve(targets.size());
    for (const xcb_atom_t target : targets)
        cookies.push_back(xcb_get_atom_name(c, target));
    QHash<QString, xcb_atom_t> byName;
    for (size_t i = 0; i < cookies.size(); ++i) {
        auto name = reply(xcb_get_atom_name_reply(c, cookies[i], nullptr));
        if (!name)
            continue;
        const QString text
            = QString::fromLatin1(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
        if (!byName.contains(text)) {
            byName.insert(text, targets[i]);
            contents.types << text;
        }
    }
    return byName;
}

SelectionReaderX11::Took SelectionReaderX11::readMarkers(
    const QHash<QString, xcb_atom_t> &byName, qint64 deadline, int answerMs, Contents &contents)
{
    for (const QString &marker : std::as_const(m_markerTypes)) {
        const auto atom = byName.constFind(marker);
        if (atom == byName.cend())
            continue;
        const Wait wait = convert(*atom, deadline, answerMs);
        if (wait == Wait::Silent) {
            leave(true);
            return Took::GaveUp;
        }
        if (wait == Wait::Answered) {
            const std::optional<Taken> taken = takeProperty(kMaxMarkerBytes, deadline);
            if (taken && taken->open)
                leave(false);
            if (!taken || taken->arrival == Arrival::Stopped)
                return Took::GaveUp;
            contents.markers.insert(marker, taken->bytes);
            if (!ensureWindow())
                return Took::Lost;
        }
    }
    return Took::Read;
}

SelectionReaderX11::Took SelectionReaderX11::readText(
    const QHash<QString, xcb_atom_t> &byName, qint64 deadline, int slot, const Asking &asking, Contents &contents)
{
    for (const auto &target : kTextTargets) {
        const auto atom = byName.constFind(QLatin1String(target.name));
        if (atom == byName.cend())
            continue;
        Leftover keeping;
        keeping.keeps = asking.copy.has_value();
        keeping.slot = slot;
        keeping.copy = asking.copy.value_or(0);
        keeping.contents = contents;
        keeping.utf8 = target.utf8;
        const Wait wait = convert(*atom, deadline, asking.answerMs);
        if (wait == Wait::Silent) {
            leave(true, keeping);
            return Took::GaveUp;
        }
        if (wait == Wait::Refused)
            continue;
        const std::optional<Taken> taken = takeProperty(kMaxTextBytes, deadline);
        if (!taken)
            return Took::GaveUp;
        if (taken->arrival == Arrival::Stopped && taken->bytes.isEmpty()) {
            leave(false, keeping);
            return Took::GaveUp;
        }
        if (taken->open) {
            // The start of a text cut at the cap is all there is to keep; a stopped one may
            // still come whole.
            keeping.keeps = keeping.keeps && taken->arrival == Arrival::Stopped;
            keeping.bytes = taken->bytes;
            leave(false, keeping);
        }
        contents.text = target.utf8 ? QString::fromUtf8(taken->bytes) : QString::fromLatin1(taken->bytes);
        contents.arrival = taken->arrival;
        break;
    }
    return Took::Read;
}

bool SelectionReaderX11::askDrop(xcb_window_t dropWindow, xcb_timestamp_t time, const QList<QByteArray> &targets)
{
    if (!dropWindow || targets.isEmpty() || !m_x.ensure())
        return false;
    xcb_connection_t *c = m_x.get();
    // Unmapped and never shown, inside the window the drop went to.
    m_window = xcb_generate_id(c);
    const quint32 events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, dropWindow, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    m_selection = m_x.atom("XdndSelection");
    (void)m_x.atom("INCR");
    if (m_selection == XCB_ATOM_NONE)
        return false;
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const QByteArray name = QByteArrayLiteral("_QUILLBEAM_DROP_") + QByteArray::number(i);
        const xcb_atom_t property = m_x.atom(name.constData());
        const xcb_atom_t target = m_x.atom(targets.at(i).constData());
        if (property == XCB_ATOM_NONE || target == XCB_ATOM_NONE)
            continue;
        xcb_convert_selection(c, m_window, m_selection, target, property, time);
        m_asked.push_back({targets.at(i), property});
    }
    // A round trip: the server has handed every request to the source before the drop's end is
    // sent, so the source hears them first.
    m_x.sync();
    return !m_asked.empty() && m_x.isConnected();
}

QHash<QByteArray, QByteArray> SelectionReaderX11::collectDrop()
{
    QHash<QByteArray, QByteArray> handed;
    if (m_asked.empty() || !m_x.isConnected())
        return handed;
    const qint64 deadline = nowMs() + kReadingTimeoutMs;
    // A source answers the requests in the order they came; a refusal names no property, so it
    // stands for the oldest request not answered yet.
    std::vector<std::optional<bool>> answers(m_asked.size());
    size_t open = m_asked.size();
    const bool all = waitFor(deadline, [&](xcb_generic_event_t *event) {
        if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
            return false;
        const auto *notify = reinterpret_cast<xcb_selection_notify_event_t *>(event);
        if (notify->requestor != m_window || notify->selection != m_selection)
            return false;
        for (size_t i = 0; i < m_asked.size(); ++i) {
            if (!answers[i] && (notify->property == XCB_ATOM_NONE || notify->property == m_asked[i].property)) {
                answers[i] = notify->property != XCB_ATOM_NONE;
                --open;
                break;
            }
        }
        return open == 0;
    });
    bool under = !all;
    size_t taken = 0;
    for (; taken < m_asked.size() && !under; ++taken) {
        if (!answers[taken] || !*answers[taken])
            continue;
        m_property = m_asked[taken].property;
        const std::optional<Taken> value = takeProperty(kMaxDropBytes, deadline);
        under = value && value->open;
        if (value && value->arrival == Arrival::Whole)
            handed.insert(m_asked[taken].target, value->bytes);
    }
    if (under) {
        // Answers not taken yet are deleted as well: one handed over in pieces then starts,
        // and every piece that follows is taken and dropped, on any of the window's properties.
        xcb_connection_t *c = m_x.get();
        for (size_t i = taken; i < m_asked.size(); ++i) {
            if (answers[i] && *answers[i])
                xcb_delete_property(c, m_window, m_asked[i].property);
        }
        auto owner = reply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_selection), nullptr));
        m_owner = owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
        m_property = XCB_ATOM_NONE;
        leave(false);
    }
    return handed;
}
