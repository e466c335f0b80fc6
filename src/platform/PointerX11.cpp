// Pointer over X11: one XQueryPointer on a connection of our own gives the position and the
// buttons (Qt only reports buttons for events delivered to its own windows); the notch's poll
// asks for both in turn, and the second question takes the first one's answer. Where Qt scales
// the screens, Qt's own reading of the position is used, in its points. The motion notice
// listens to XInput 2 raw motion and presses on the root window of a connection of its own,
// selected only while a notice is wanted, so a moving pointer costs nothing otherwise.
// A reading wanted later (the resting poll's next beat) is asked ahead on a third connection,
// behind a SYNC Await on the server's clock: the server answers just before the reading, so
// the beat finds the answer waiting and wakes once, not again for the reply. The Await holds
// only that connection's requests.
#include "platform/Pointer.h"

#include "platform/SyncCounters.h"
#include "platform/X11Connection.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace {

class PointerX11 final : public Pointer
{
public:
    ~PointerX11() override
    {
        m_notifier.reset();
        if (m_display)
            XCloseDisplay(m_display);
    }

    QPointF position() override
    {
        // Asked even where Qt's reading is used: it tells the X screen the pointer is on.
        const bool answered = ask();
        if (answered && unscaled())
            return m_answer.position;
        if (!answered)
            m_answer.desktop = m_x.screenNumber(); // Qt's reading is on the display's own screen
        m_answered.invalidate();
        return QCursor::pos();
    }

    int desktop() override { return m_answer.desktop; }

    bool anyButtonDown() override
    {
        // Right after a position was read: that answer already holds the buttons.
        const bool fresh = m_answered.isValid() && m_answered.elapsed() < kAnswerKeptMs;
        const bool known = fresh || ask();
        m_answered.invalidate();
        return known && m_answer.buttonDown;
    }

    bool noticeNextMotion(const void *owner, std::function<void()> onMotion) override
    {
        if (!openEvents())
            return false;
        if (m_notices.empty())
            select(true);
        m_notices[owner] = std::move(onMotion);
        return true;
    }

    void cancelMotionNotice(const void *owner) override
    {
        if (m_notices.erase(owner) && m_notices.empty() && m_display)
            select(false);
    }

private:
    // How long a reading answers for the buttons too: the poll's two questions come within
    // microseconds of each other.
    static constexpr qint64 kAnswerKeptMs = 5;
    // A question asked ahead is answered this long before its reading, and its answer serves
    // a reading up to kAskedFreshMs late (a later one asks again); one missing kAnswerLostMs
    // after its time is taken as never coming.
    static constexpr qint64 kAskedEarlierMs = 20;
    static constexpr qint64 kAskedFreshMs = 100;
    static constexpr qint64 kAnswerLostMs = 2000;
    static constexpr quint8 kSyncInitialize = 0;
    static constexpr quint8 kSyncListSystemCounters = 1;
    static constexpr quint8 kSyncAwait = 7;
    static constexpr quint32 kRelative = 1;
    static constexpr quint32 kPositiveComparison = 2;

    struct Asked
    {
        unsigned int sequence = 0;
        QElapsedTimer since;
        qint64 dueMs = 0; // after `since`
        bool wanted = true;
    };

    struct Answer
    {
        QPointF position; // on the root of the X screen the pointer is on
        int desktop = 0; // that X screen's number
        bool buttonDown = false;
    };

    // X's coordinates are Qt's points only while no screen is scaled.
    static bool unscaled()
    {
        const QList<QScreen *> screens = QGuiApplication::screens();
        return std::all_of(
            screens.cbegin(), screens.cend(), [](const QScreen *screen) { return screen->devicePixelRatio() == 1; });
    }

    void askBefore(qint64 dueInMs) override
    {
        const qint64 heldMs = dueInMs - kAskedEarlierMs;
        if (heldMs <= 0 || !readyToAskAhead())
            return;
        if (m_asked) {
            // Its answer is dropped; one still missing long after its time means the server
            // does not hold questions as asked, and none is asked again.
            if (!takeReply(m_asked->sequence)) {
                if (m_asked->since.elapsed() - m_asked->dueMs > kAnswerLostMs)
                    m_aheadFailed = true;
                return;
            }
            m_asked.reset();
        }
        xcb_connection_t *c = m_ahead.get();
        struct
        {
            quint8 major, minor;
            quint16 length;
            quint32 counter, valueType, waitHigh, waitLow, testType, thresholdHigh, thresholdLow;
        } await {m_syncOpcode, kSyncAwait, 0, m_serverTime, kRelative, 0, quint32(heldMs), kPositiveComparison, 0, 0};
        static_assert(sizeof(await) == 32);
        send(c, &await, sizeof await, true);
        const xcb_query_pointer_cookie_t question = xcb_query_pointer(c, m_ahead.root());
        xcb_flush(c);
        Asked asked {question.sequence, {}, dueInMs};
        asked.since.start();
        m_asked = asked;
    }

    void dropAsked() override
    {
        if (m_asked)
            m_asked->wanted = false;
    }

    bool ask()
    {
        if (takeAskedAnswer())
            return true;
        if (!m_x.ensure())
            return false;
        xcb_query_pointer_reply_t *reply
            = xcb_query_pointer_reply(m_x.get(), xcb_query_pointer(m_x.get(), m_x.root()), nullptr);
        if (!reply)
            return false;
        take(*reply);
        std::free(reply);
        return true;
    }

    void take(const xcb_query_pointer_reply_t &reply)
    {
        constexpr quint16 kButtons
            = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;
        m_answer = {QPointF(reply.root_x, reply.root_y), screenOf(reply.root), (reply.mask & kButtons) != 0};
        m_answered.start();
    }

    // The answer asked ahead, when its time has come and it is there: taken without a wait.
    bool takeAskedAnswer()
    {
        if (!m_asked || !m_asked->wanted || !m_ahead.isConnected())
            return false;
        const qint64 late = m_asked->since.elapsed() - m_asked->dueMs;
        if (late < -kAskedEarlierMs)
            return false; // asked for later: this reading is made now
        void *reply = nullptr;
        xcb_generic_error_t *error = nullptr;
        if (!xcb_poll_for_reply(m_ahead.get(), m_asked->sequence, &reply, &error))
            return false;
        m_asked.reset();
        std::free(error);
        auto *answer = static_cast<xcb_query_pointer_reply_t *>(reply);
        const bool fresh = answer && late <= kAskedFreshMs;
        if (fresh)
            take(*answer);
        std::free(answer);
        return fresh;
    }

    // A reply to `sequence` on the connection asking ahead has come (and is dropped).
    bool takeReply(unsigned int sequence)
    {
        void *reply = nullptr;
        xcb_generic_error_t *error = nullptr;
        if (!xcb_poll_for_reply(m_ahead.get(), sequence, &reply, &error))
            return false;
        std::free(reply);
        std::free(error);
        return true;
    }

    // Sends a request of an extension this code knows only by its major opcode (no xcb library
    // of the extension here): its first byte, as the request gives it.
    static unsigned int send(xcb_connection_t *c, void *request, size_t length, bool isVoid)
    {
        iovec parts[4];
        parts[2].iov_base = request;
        parts[2].iov_len = length;
        parts[3].iov_base = nullptr;
        parts[3].iov_len = 0;
        xcb_protocol_request_t kind {2, nullptr, static_cast<quint8 *>(request)[0], quint8(isVoid)};
        return xcb_send_request(c, isVoid ? 0 : XCB_REQUEST_CHECKED, parts + 2, &kind);
    }

    // The connection asking ahead, with the SYNC extension and its server-time counter.
    bool readyToAskAhead()
    {
        if (m_aheadFailed || X11Connection::isWaylandSession())
            return false;
        if (!m_ahead.isConnected()) {
            m_asked.reset();
            m_serverTime = 0;
        }
        if (m_serverTime)
            return true;
        if (!m_ahead.ensure())
            return false;
        m_aheadFailed = true; // until the counter is found
        xcb_connection_t *c = m_ahead.get();
        xcb_query_extension_reply_t *sync = xcb_query_extension_reply(c, xcb_query_extension(c, 4, "SYNC"), nullptr);
        const quint8 opcode = sync && sync->present ? sync->major_opcode : 0;
        std::free(sync);
        if (!opcode)
            return false;
        m_syncOpcode = opcode;
        quint8 initialize[8] = {opcode, kSyncInitialize, 0, 0, 3, 1, 0, 0};
        std::free(xcb_wait_for_reply(c, send(c, initialize, sizeof initialize, false), nullptr));
        quint8 list[4] = {opcode, kSyncListSystemCounters, 0, 0};
        auto *reply = static_cast<char *>(xcb_wait_for_reply(c, send(c, list, sizeof list, false), nullptr));
        if (!reply)
            return false;
        quint32 words = 0;
        std::memcpy(&words, reply + 4, 4);
        m_serverTime = SyncCounters::find(QByteArrayView(reply, 32 + qsizetype(words) * 4), "SERVERTIME");
        std::free(reply);
        m_aheadFailed = m_serverTime == 0;
        return !m_aheadFailed;
    }

    int screenOf(xcb_window_t root) const
    {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_x.get()));
        for (int number = 0; screens.rem; ++number, xcb_screen_next(&screens)) {
            if (screens.data->root == root)
                return number;
        }
        return m_x.screenNumber();
    }

    // Our own Xlib connection for the raw events; once it failed it is not tried again.
    bool openEvents()
    {
        if (m_display)
            return true;
        if (m_eventsFailed || X11Connection::isWaylandSession())
            return false;
        m_eventsFailed = true;
        const QByteArray name = X11Connection::displayName();
        m_display = name.isEmpty() ? nullptr : XOpenDisplay(name.constData());
        if (!m_display)
            return false;
        int event = 0, error = 0, major = 2, minor = 0;
        if (!XQueryExtension(m_display, "XInputExtension", &m_opcode, &event, &error)
            || XIQueryVersion(m_display, &major, &minor) != Success || major < 2) {
            XCloseDisplay(m_display);
            m_display = nullptr;
            return false;
        }
        m_eventsFailed = false;
        m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { drain(); });
        return true;
    }

    void select(bool motion)
    {
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        if (motion) {
            XISetMask(bits, XI_RawMotion);
            XISetMask(bits, XI_RawButtonPress);
        }
        XIEventMask mask {XIAllMasterDevices, int(sizeof bits), bits};
        XISelectEvents(m_display, DefaultRootWindow(m_display), &mask, 1);
        XFlush(m_display);
    }

    void drain()
    {
        bool heard = false;
        while (m_display && XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            heard = heard || (event.xcookie.type == GenericEvent && event.xcookie.extension == m_opcode);
        }
        // Events queued before the selection was dropped are not a new motion.
        if (!heard || m_notices.empty())
            return;
        std::map<const void *, std::function<void()>> notices;
        notices.swap(m_notices);
        select(false);
        for (auto &[owner, onMotion] : notices)
            onMotion();
    }

    X11Connection m_x;
    Answer m_answer;
    X11Connection m_ahead; // questions the server holds until just before they are wanted
    std::optional<Asked> m_asked;
    quint32 m_serverTime = 0; // the SYNC counter of the server's clock, once found
    quint8 m_syncOpcode = 0;
    bool m_aheadFailed = false;
    QElapsedTimer m_answered; // invalid once the answer was used for the buttons
    Display *m_display = nullptr;
    bool m_eventsFailed = false;
    int m_opcode = 0;
    std::map<const void *, std::function<void()>> m_notices;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace

std::unique_ptr<Pointer> Pointer::createSystem()
{
    return std::make_unique<PointerX11>();
}
