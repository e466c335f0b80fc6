#include "platform/SelectionReaderX11.h"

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
    return m_selections[0] != XCB_ATOM_NONE && m_property != XCB_ATOM_NONE;
}

bool SelectionReaderX11::waitFor(qint64 deadlineMs, const std::function<bool(xcb_generic_event_t *)> &matches)
{
    xcb_connection_t *c = m_x.get();
    xcb_flush(c);
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            const bool hit = matches(event);
            std::free(event);
            if (hit)
                return true;
        }
        if (xcb_connection_has_error(c))
            return false;
        const qint64 left = deadlineMs - nowMs();
        if (left <= 0)
            return false;
        pollfd descriptor {m_x.fileDescriptor(), POLLIN, 0};
        (void)::poll(&descriptor, 1, int(left));
    }
}

SelectionReaderX11::Wait SelectionReaderX11::convert(xcb_atom_t target, const std::optional<qint64> &deadlineMs)
{
    xcb_connection_t *c = m_x.get();
    xcb_delete_property(c, m_window, m_property);
    xcb_convert_selection(c, m_window, m_selection, target, m_property, XCB_CURRENT_TIME);
    const qint64 deadline = std::min(deadlineMs.value_or(nowMs() + kAnswerTimeoutMs), nowMs() + kAnswerTimeoutMs);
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
    // The length xcb gives is in bytes already, whatever the format.
    const auto valueOf = [](xcb_get_property_reply_t *answer) {
        return QByteArray(
            static_cast<const char *>(xcb_get_property_value(answer)), xcb_get_property_value_length(answer));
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
    // empty piece ends the value. Beyond the cap the pieces are still taken (and dropped) to
    // that end: an owner left waiting for a deletion serves no other program meanwhile.
    QByteArray bytes;
    bool capped = false;
    for (;;) {
        const bool more = waitFor(deadlineMs, [&](xcb_generic_event_t *event) {
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                return false;
            const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
            return notify->window == m_window && notify->atom == m_property && notify->state == XCB_PROPERTY_NEW_VALUE;
        });
        if (!more) {
            abandonWindow();
            // What came before the owner fell silent is only a start, never taken for the whole.
            if (capped)
                return Taken {bytes, Arrival::Capped};
            return bytes.isEmpty() ? std::nullopt : std::optional(Taken {bytes, Arrival::Stopped});
        }
        if (capped) {
            // Only the piece's length is asked (an empty piece is deleted by the asking); a piece
            // left in place would stop the owner.
            auto length = get(0);
            if (!length) {
                abandonWindow();
                return Taken {bytes, Arrival::Capped};
            }
            if (length->bytes_after == 0)
                return Taken {bytes, Arrival::Capped};
            xcb_delete_property(c, m_window, m_property);
            continue;
        }
        auto piece = get(maxBytes - bytes.size() + 4);
        if (!piece) {
            abandonWindow();
            return std::nullopt;
        }
        const QByteArray value = valueOf(piece.get());
        if (value.isEmpty())
            return Taken {bytes, Arrival::Whole};
        bytes += value;
        if (bytes.size() >= maxBytes) {
            bytes.truncate(maxBytes);
            capped = true;
        }
        // A piece longer than asked for was not deleted by the reading.
        if (piece->bytes_after > 0)
            xcb_delete_property(c, m_window, m_property);
    }
}

void SelectionReaderX11::abandonWindow()
{
    // A transfer given up midway: the owner's next piece, and its wait for our deletion, end on
    // a window that is gone (the owner's error) rather than last for good. The next reading
    // makes a new window.
    if (m_window && m_x.isConnected()) {
        xcb_destroy_window(m_x.get(), m_window);
        xcb_flush(m_x.get());
    }
    m_window = 0;
}

std::optional<SelectionReaderX11::Contents> SelectionReaderX11::read(Selection which)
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
    if (owner->owner == m_silentOwner[slot] && nowMs() - m_silentSinceMs[slot] < kSilentRestMs)
        return std::nullopt;
    const qint64 deadline = nowMs() + kReadingTimeoutMs;
    const auto giveUp = [&] {
        m_silentOwner[slot] = owner->owner;
        m_silentSinceMs[slot] = nowMs();
        return std::nullopt;
    };

    const xcb_atom_t targetsAtom = m_x.atom("TARGETS");
    switch (convert(targetsAtom, deadline)) {
    case Wait::Silent:
        return giveUp();
    case Wait::Refused:
        return contents;
    case Wait::Answered:
        break;
    }
    const std::optional<Taken> list = takeProperty(kMaxTargets * 4, deadline);
    if (!list || !m_window)
        return giveUp();
    std::vector<xcb_atom_t> targets(size_t(list->bytes.size() / 4));
    std::memcpy(targets.data(), list->bytes.constData(), targets.size() * 4);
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

    for (const QString &marker : std::as_const(m_markerTypes)) {
        const auto atom = byName.constFind(marker);
        if (atom == byName.cend())
            continue;
        const Wait wait = convert(*atom, deadline);
        if (wait == Wait::Silent)
            return giveUp();
        if (wait == Wait::Answered) {
            if (const auto taken = takeProperty(kMaxMarkerBytes, deadline))
                contents.markers.insert(marker, taken->bytes);
            // A marker given up midway took the window with it.
            if (!m_window)
                return giveUp();
        }
    }
    // A concealed copy's text never reaches this process.
    if (m_isConcealed && m_isConcealed(contents))
        return contents;
    for (const auto &target : kTextTargets) {
        const auto atom = byName.constFind(QLatin1String(target.name));
        if (atom == byName.cend())
            continue;
        const Wait wait = convert(*atom, deadline);
        if (wait == Wait::Silent)
            return giveUp();
        if (wait == Wait::Refused)
            continue;
        const std::optional<Taken> taken = takeProperty(kMaxTextBytes, deadline);
        if (!taken)
            return giveUp();
        contents.text = target.utf8 ? QString::fromUtf8(taken->bytes) : QString::fromLatin1(taken->bytes);
        contents.arrival = taken->arrival;
        break;
    }
    return contents;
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
    for (size_t i = 0; i < m_asked.size(); ++i) {
        if (!answers[i] || !*answers[i])
            continue;
        m_property = m_asked[i].property;
        const std::optional<Taken> taken = takeProperty(kMaxDropBytes, deadline);
        if (!m_window)
            break;
        if (taken && taken->arrival == Arrival::Whole)
            handed.insert(m_asked[i].target, taken->bytes);
    }
    if (!all)
        abandonWindow();
    return handed;
}
