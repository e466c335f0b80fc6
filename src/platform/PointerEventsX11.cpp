// PointerEvents over XInput 2 raw events on the root window: they reach us whichever client
// the pointer acts on, grabs included. Motion is asked for only while the left button is
// held, so a pointer moving about costs nothing.
#include "platform/PointerEvents.h"

#include "platform/X11Connection.h"

#include <QSocketNotifier>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace {

// Raw events carry the physical button number; 1 is the left button.
constexpr int kLeftButton = 1;

class PointerEventsX11 final : public PointerEvents
{
public:
    ~PointerEventsX11() override { stop(); }

    bool start(QString *error) override
    {
        if (m_display)
            return true;
        auto fail = [error](const QString &reason) {
            if (error)
                *error = reason;
            return false;
        };
        if (X11Connection::isWaylandSession())
            return fail(QStringLiteral("the mouse cannot be followed in a Wayland session"));
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return fail(QStringLiteral("no X11 display"));
        int event = 0, errorBase = 0;
        int major = 2, minor = 0;
        if (!XQueryExtension(m_display, "XInputExtension", &m_opcode, &event, &errorBase)
            || XIQueryVersion(m_display, &major, &minor) != Success) {
            stop();
            return fail(QStringLiteral("the X server has no XInput 2"));
        }
        select(false);
        m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &PointerEventsX11::drain);
        return true;
    }

    void stop() override
    {
        m_notifier.reset();
        if (m_display)
            XCloseDisplay(m_display);
        m_display = nullptr;
        m_leftDown = false;
    }

    bool isStarted() const override { return m_display != nullptr; }

private:
    void select(bool motion)
    {
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawButtonPress);
        XISetMask(bits, XI_RawButtonRelease);
        if (motion)
            XISetMask(bits, XI_RawMotion);
        XIEventMask mask {XIAllMasterDevices, int(sizeof bits), bits};
        XISelectEvents(m_display, DefaultRootWindow(m_display), &mask, 1);
        XFlush(m_display);
    }

    void drain()
    {
        if (!m_display)
            return;
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            XGenericEventCookie *cookie = &event.xcookie;
            if (cookie->type != GenericEvent || cookie->extension != m_opcode || !XGetEventData(m_display, cookie))
                continue;
            const auto *raw = static_cast<const XIRawEvent *>(cookie->data);
            const int type = cookie->evtype;
            const int button = raw->detail;
            XFreeEventData(m_display, cookie);
            handle(type, button);
            if (!m_display)
                return; // a handler stopped us
        }
    }

    void handle(int type, int button)
    {
        if (type == XI_RawButtonPress && button == kLeftButton) {
            m_leftDown = true;
            select(true);
            Q_EMIT leftPressed();
        } else if (type == XI_RawButtonRelease && button == kLeftButton) {
            m_leftDown = false;
            select(false);
            Q_EMIT leftReleased();
        } else if (type == XI_RawMotion && m_leftDown) {
            Q_EMIT leftDragged();
        }
    }

    Display *m_display = nullptr;
    int m_opcode = 0;
    bool m_leftDown = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace

std::unique_ptr<PointerEvents> PointerEvents::createSystem()
{
    return std::make_unique<PointerEventsX11>();
}
