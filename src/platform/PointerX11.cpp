// Pointer over X11: one XQueryPointer on a connection of our own gives the position and the
// buttons (Qt only reports buttons for events delivered to its own windows); the notch's poll
// asks for both in turn, and the second question takes the first one's answer. Where Qt scales
// the screens, Qt's own reading of the position is used, in its points. The motion notice
// listens to XInput 2 raw motion and presses on the root window of a connection of its own,
// selected only while a notice is wanted, so a moving pointer costs nothing otherwise.
#include "platform/Pointer.h"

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
#include <map>
#include <xcb/xcb.h>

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

    bool ask()
    {
        if (!m_x.ensure())
            return false;
        xcb_query_pointer_reply_t *reply
            = xcb_query_pointer_reply(m_x.get(), xcb_query_pointer(m_x.get(), m_x.root()), nullptr);
        if (!reply)
            return false;
        constexpr quint16 kButtons
            = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;
        m_answer = {QPointF(reply->root_x, reply->root_y), screenOf(reply->root), (reply->mask & kButtons) != 0};
        std::free(reply);
        m_answered.start();
        return true;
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
