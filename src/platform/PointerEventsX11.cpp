// PointerEvents over XInput 2.2 raw events on the root window: they reach us whichever client
// the pointer acts on, grabs included (before 2.2 the server held raw events back while
// another client grabbed the pointer, as a window manager does for the whole of a window
// drag, so the release never came). Motion is followed only while the left button is held,
// so a pointer moving about costs nothing: by raw motion, and by reading the pointer every
// 40 ms, since devices that report absolute positions (tablets, XTest) send no raw motion.
// The connection is our own, to the display Qt uses.
#include "platform/PointerEvents.h"

#include "core/TaskSlot.h"
#include "platform/X11Connection.h"

#include <QPoint>
#include <QSocketNotifier>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <optional>

namespace {

// Raw events carry the physical button number; 1 is the left button.
constexpr int kLeftButton = 1;
// How often the pointer is read while the left button is held.
constexpr qint64 kMotionReadMs = 40;
// The first version whose raw events reach the root window during another client's grab.
constexpr int kMajor = 2;
constexpr int kMinor = 2;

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
        const QByteArray name = X11Connection::displayName();
        m_display = name.isEmpty() ? nullptr : XOpenDisplay(name.constData());
        if (!m_display)
            return fail(QStringLiteral("no X11 display"));
        int event = 0, errorBase = 0;
        int major = kMajor, minor = kMinor;
        if (!XQueryExtension(m_display, "XInputExtension", &m_opcode, &event, &errorBase)
            || XIQueryVersion(m_display, &major, &minor) != Success || major < kMajor
            || (major == kMajor && minor < kMinor)) {
            stop();
            return fail(QStringLiteral("the X server has no XInput 2.2"));
        }
        select(false);
        m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &PointerEventsX11::drain);
        return true;
    }

    void stop() override
    {
        m_motionRead.cancel();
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
            m_lastPointer = pointer();
            m_motionRead.scheduleRepeating(kMotionReadMs, [this] { readMotion(); });
            Q_EMIT leftPressed();
        } else if (type == XI_RawButtonRelease && button == kLeftButton) {
            m_leftDown = false;
            m_motionRead.cancel();
            select(false);
            Q_EMIT leftReleased();
        } else if (type == XI_RawMotion && m_leftDown) {
            Q_EMIT leftDragged();
        }
    }

    void readMotion()
    {
        if (!m_display || !m_leftDown)
            return;
        const std::optional<QPoint> now = pointer();
        if (now && now != m_lastPointer) {
            m_lastPointer = now;
            Q_EMIT leftDragged();
        }
    }

    // Where the pointer is on the root window, in the server's pixels.
    std::optional<QPoint> pointer()
    {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &rootX, &rootY, &x, &y, &mask))
            return std::nullopt;
        return QPoint(rootX, rootY);
    }

    Display *m_display = nullptr;
    int m_opcode = 0;
    bool m_leftDown = false;
    std::optional<QPoint> m_lastPointer;
    TaskSlot m_motionRead;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace

std::unique_ptr<PointerEvents> PointerEvents::createSystem()
{
    return std::make_unique<PointerEventsX11>();
}
