// Reads what the owner of the X11 CLIPBOARD (or PRIMARY) offers, on a connection of its own and
// with a bound on every wait: an owner that never answers a request costs at most that bound,
// and is not asked again for a while as long as it stays the owner. Used from one thread at a
// time (a reading thread of the pasteboard), never from the main thread.
//
// A reading that ends early never ends the owner's transfer: the window the owner writes to is
// kept, and whatever the owner still hands over to it is taken and dropped (pump()) until the
// owner ends the transfer or goes. A window is destroyed only once nobody writes to it: an
// Xlib owner dies of a write to a window that is gone, and one left waiting for a deletion that
// never comes serves no other program.
#pragma once

#include "platform/X11Connection.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class SelectionReaderX11
{
    Q_DISABLE_COPY_MOVE(SelectionReaderX11)

public:
    // How long one request may go unanswered before the owner is given up.
    static constexpr int kAnswerTimeoutMs = 500;
    // A whole reading, however the owner hands its bytes over piece by piece.
    static constexpr int kReadingTimeoutMs = 2000;
    // Far beyond the texts the history keeps; an owner offering more gives its start.
    static constexpr qsizetype kMaxTextBytes = 4 * 1024 * 1024;
    static constexpr qsizetype kMaxTargets = 256;
    // Targets read whole with the targets list: small markers of password managers.
    static constexpr qsizetype kMaxMarkerBytes = 1024;
    // An owner that left a request unanswered is not asked again this soon (but by a reading
    // that waits longer).
    static constexpr qint64 kSilentRestMs = 30000;

    enum class Selection { Clipboard, Primary };

    // How much of the owner's text arrived.
    enum class Arrival {
        Whole,
        // The start, up to kMaxTextBytes, of a longer text.
        Capped,
        // The owner stopped handing its pieces over before the end: the rest never came.
        Stopped,
    };

    struct Contents
    {
        // The owner's targets by name; empty when nothing is offered.
        QStringList types;
        QHash<QString, QByteArray> markers;
        std::optional<QString> text;
        Arrival arrival = Arrival::Whole;
    };

    // The bounds of one reading, and which copy it is.
    struct Asking
    {
        int answerMs = kAnswerTimeoutMs;
        int readingMs = kReadingTimeoutMs;
        // The copy's number, grown by the caller on every change of the selection's owner or
        // contents: a copy read once is not asked for again (its contents are kept), nor one
        // given up (unless asked with longer bounds). None: read afresh.
        std::optional<quint64> copy;
        // Whether a concealed copy's text stays unread.
        bool conceal = true;
    };

    // `markerTypes`: the targets whose bytes are read with the list. `isConcealed` looks at the
    // targets and markers and says whether the text must not be read at all.
    SelectionReaderX11(QStringList markerTypes, bool (*isConcealed)(const Contents &));
    ~SelectionReaderX11();

    // Nothing when there is no X server, or the owner did not answer (now or before).
    std::optional<Contents> read(Selection which, const Asking &asking);
    std::optional<Contents> read(Selection which = Selection::Clipboard) { return read(which, Asking {}); }

    // Takes what the owners of transfers given up hand over meanwhile, without waiting; true
    // while some transfer may still go on (the connection's descriptor then tells of more).
    bool pump();
    int fileDescriptor() const { return m_x.fileDescriptor(); }

    // A drop's data, from the drag's source (the owner of XdndSelection), in two steps on one
    // reader made for that drop. askDrop() runs while the drop is delivered, before the source
    // hears that it ended (after which it may keep nothing): the requests go out, one per
    // target, with the drop's `time` (as the drag protocol asks: the source finds the drop it
    // serves by it) from a window inside `dropWindow`, and the server has them when it returns;
    // it waits on the server only. collectDrop() then
    // waits for the answers within the reading's bound, on another thread: the targets that
    // were handed over whole, by name.
    static constexpr qsizetype kMaxDropBytes = 64 * 1024 * 1024;
    bool askDrop(xcb_window_t dropWindow, xcb_timestamp_t time, const QList<QByteArray> &targets);
    QHash<QByteArray, QByteArray> collectDrop();

private:
    enum class Wait { Answered, Refused, Silent };

    bool ensureWindow();
    // Asks the owner to convert the selection to `target` into our property and waits.
    Wait convert(xcb_atom_t target, qint64 deadlineMs, int answerMs);
    struct Taken
    {
        QByteArray bytes;
        Arrival arrival = Arrival::Whole;
        // The owner is still handing pieces over to this window.
        bool open = false;
    };
    // The property's bytes, taken in pieces when the owner sends them incrementally.
    std::optional<Taken> takeProperty(qsizetype maxBytes, qint64 deadlineMs);
    // The steps of a reading after the owner listed its targets: read, given up on an owner
    // that stopped answering, or our window lost with the connection.
    enum class Took { Read, GaveUp, Lost };
    QHash<QString, xcb_atom_t> targetsByName(const QByteArray &list, Contents &contents);
    Took readMarkers(const QHash<QString, xcb_atom_t> &byName, qint64 deadline, int answerMs, Contents &contents);
    Took readText(
        const QHash<QString, xcb_atom_t> &byName, qint64 deadline, int slot, const Asking &asking, Contents &contents);

    // A transfer given up: its window and property, whose owner may still write to them.
    struct Leftover
    {
        xcb_window_t window = 0;
        xcb_atom_t property = XCB_ATOM_NONE;
        xcb_window_t owner = XCB_WINDOW_NONE;
        // Waiting for the owner's answer; else taking its pieces.
        bool answering = false;
        // A text reading whose end is still worth keeping: where it goes when it comes whole.
        bool keeps = false;
        int slot = 0;
        quint64 copy = 0;
        Contents contents;
        bool utf8 = true;
        QByteArray bytes;
        bool capped = false;
    };
    // Leaves the current window to the owner (a new one is made for the next reading).
    void leave(bool answering, std::optional<Leftover> keeping = std::nullopt);
    // Handles an event of a leftover transfer; false for any other event.
    bool takeLeftover(xcb_generic_event_t *event);
    void takeLateAnswer(size_t index, const xcb_selection_notify_event_t *notify);
    void takePiece(size_t index, const xcb_property_notify_event_t *notify);
    // The transfer ended whole: what it kept becomes the copy's known contents.
    void finishLeftover(size_t index);
    void endLeftover(size_t index);
    bool isBusy(xcb_window_t owner) const;
    // The next event on our window that `matches`, until the deadline; the leftovers' events
    // are handled on the way.
    bool waitFor(qint64 deadlineMs, const std::function<bool(xcb_generic_event_t *)> &matches);

    X11Connection m_x;
    xcb_window_t m_window = 0;
    xcb_atom_t m_selections[2] = {};
    xcb_atom_t m_selection = 0;
    xcb_atom_t m_property = 0;
    xcb_window_t m_owner = XCB_WINDOW_NONE;
    // The owner that left a request unanswered, per selection: not asked again while it owns it.
    xcb_window_t m_silentOwner[2] = {};
    qint64 m_silentSinceMs[2] = {};
    // How long it was waited for: a reading that waits longer asks it all the same.
    int m_silentAnswerMs[2] = {};
    // The last copy read, or given up, per selection.
    struct Known
    {
        quint64 copy = 0;
        xcb_window_t owner = XCB_WINDOW_NONE;
        // Nothing when it was given up, after waiting `answerMs` for an answer.
        std::optional<Contents> contents;
        int answerMs = 0;
        bool concealed = false;
    };
    std::optional<Known> m_known[2];
    std::vector<Leftover> m_leftovers;
    QStringList m_markerTypes;
    bool (*m_isConcealed)(const Contents &);
    struct Asked
    {
        QByteArray target;
        xcb_atom_t property = XCB_ATOM_NONE;
    };
    std::vector<Asked> m_asked;
};
