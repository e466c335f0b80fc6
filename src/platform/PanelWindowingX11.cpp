// PanelWindowing over X11: EWMH states for the panel, the Shape extension for its input and
// bounding regions, and the _NET_WM_CM_S<screen> selection to tell whether a compositor runs.
// Requests about our own windows go through Qt's connection, so they follow its own requests;
// the selection is watched (XFixes) on a connection of our own, whose events Qt never sees.
#include "platform/PanelWindowing.h"

#include "core/Log.h"
#include "platform/X11Connection.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>
// Xlib's macros (None, Bool, Status) stay below every Qt header.
#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xfixes.h>

namespace {

constexpr quint32 kAllDesktops = 0xFFFFFFFF;
constexpr quint32 kStateAdd = 1;
constexpr quint32 kSourceApplication = 1;

class PanelWindowingX11 final : public PanelWindowing
{
public:
    ~PanelWindowingX11() override
    {
        m_notifier.reset();
        if (m_watch)
            XCloseDisplay(m_watch);
        if (m_probe)
            XCloseDisplay(m_probe);
    }

    void preparePanel(QWindow &window, Level level) override
    {
        xcb_connection_t *c = connection();
        if (!c)
            return;
        const xcb_window_t id = xcb_window_t(window.winId());
        const char *states[] = {level == Level::AboveOthers ? "_NET_WM_STATE_ABOVE" : "_NET_WM_STATE_BELOW",
            "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"};
        for (const char *state : states)
            send(c, id, "_NET_WM_STATE", {kStateAdd, atom(c, state), 0, kSourceApplication, 0});
        // A window not mapped yet is no window manager's: it drops the requests. The states go
        // into the window's own property then, which the manager reads as it takes the window
        // (Qt keeps what is there when it maps it, adding its own).
        if (!window.isVisible())
            addStates(c, id, states);
        send(c, id, "_NET_WM_DESKTOP", {kAllDesktops, kSourceApplication, 0, 0, 0});
        // Without a window manager nobody reads the requests; the properties say the same.
        const quint32 desktop = kAllDesktops;
        xcb_change_property(
            c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &desktop);
        xcb_flush(c);
    }

    bool compositorRunning() override
    {
        watchCompositor();
        xcb_connection_t *c = connection();
        if (!c)
            return false;
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screenNumber());
        xcb_get_selection_owner_reply_t *reply
            = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom(c, name.constData())), nullptr);
        const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
        std::free(reply);
        return owned;
    }

    void setInputRegion(QWindow &window, const QRegion &region) override
    {
        setShape(window, XCB_SHAPE_SK_INPUT, region);
    }

    void setVisibleRegion(QWindow &window, const std::optional<QRegion> &region) override
    {
        xcb_connection_t *c = connection();
        if (!c)
            return;
        if (region) {
            setShape(window, XCB_SHAPE_SK_BOUNDING, *region);
            return;
        }
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, xcb_window_t(window.winId()), 0, 0, XCB_NONE);
        xcb_flush(c);
    }

    bool isComposited(QWindow &window) override
    {
        Display *display = probe();
        if (!display)
            return true;
        // A compositor redirects the top-level windows (ours, or the frame around it) for its
        // own drawing. Only one client may do that to a window, so asking to is refused once
        // it has; otherwise the request is taken back at once (while the panel is still cut
        // to the black notch, so nothing shows).
        Window top = Window(window.winId());
        while (true) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display, top, &root, &parent, &children, &count))
                return true;
            if (children)
                XFree(children);
            if (parent == root || parent == 0)
                break;
            top = parent;
        }
        s_probeRefused = false;
        XErrorHandler previous = XSetErrorHandler([](Display *, XErrorEvent *error) {
            s_probeRefused = s_probeRefused || error->error_code == BadAccess;
            return 0;
        });
        XCompositeRedirectWindow(display, top, CompositeRedirectManual);
        XSync(display, False);
        const bool refused = s_probeRefused;
        if (!refused)
            XCompositeUnredirectWindow(display, top, CompositeRedirectManual);
        XSync(display, False);
        XSetErrorHandler(previous);
        return refused;
    }

    bool isNativeWindowGone(QWindow &window) override
    {
        xcb_connection_t *c = connection();
        if (!c || !window.handle())
            return false;
        // Checked, so a BadWindow comes back here rather than to Qt's event handling.
        xcb_generic_error_t *error = nullptr;
        std::free(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xcb_window_t(window.winId())), &error));
        const bool gone = error && error->error_code == XCB_WINDOW;
        std::free(error);
        return gone;
    }

    bool isNativeWindowWithdrawn(QWindow &window) override
    {
        xcb_connection_t *c = connection();
        if (!c || !window.handle())
            return false;
        // Asked of the server: Qt learns of an unmap from another client only when it reads
        // the notice, and an opener may run before it does.
        xcb_generic_error_t *error = nullptr;
        xcb_get_window_attributes_reply_t *reply
            = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xcb_window_t(window.winId())), &error);
        const bool withdrawn = reply && reply->map_state == XCB_MAP_STATE_UNMAPPED;
        std::free(reply);
        std::free(error);
        return withdrawn;
    }

    bool isNativeWindowViewable(QWindow &window) override
    {
        xcb_connection_t *c = connection();
        if (!c)
            return true; // no X server to ask (offscreen)
        if (!window.handle())
            return false;
        xcb_generic_error_t *error = nullptr;
        xcb_get_window_attributes_reply_t *reply
            = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xcb_window_t(window.winId())), &error);
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        std::free(error);
        return viewable;
    }

private:
    // XFixes reports every change of the selection's owner (set, owner window destroyed,
    // owner's connection closed), so nothing is asked of the server while nothing changes.
    void watchCompositor()
    {
        if (m_watchTried || X11Connection::isWaylandSession() || !connection())
            return;
        m_watchTried = true; // one attempt: a server without XFixes stays without it
        // A connection of our own to the display and screen Qt uses (its -display or DISPLAY).
        Display *qt = qtDisplay();
        Display *display = qt ? XOpenDisplay(DisplayString(qt)) : nullptr;
        int errorBase = 0, major = 5, minor = 0;
        if (!display || !XFixesQueryExtension(display, &m_fixesEventBase, &errorBase)
            || !XFixesQueryVersion(display, &major, &minor)) {
            if (display)
                XCloseDisplay(display);
            Log::info(QStringLiteral("a compositor starting or stopping later is not noticed: %1")
                          .arg(qt ? QStringLiteral("no XFixes") : QStringLiteral("no Xlib display")));
            return;
        }
        const int screen = DefaultScreen(qt);
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
        m_selection = XInternAtom(display, name.constData(), False);
        XFixesSelectSelectionInput(display, RootWindow(display, screen), m_selection,
            XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                | XFixesSelectionClientCloseNotifyMask);
        m_watchedRunning = XGetSelectionOwner(display, m_selection) != None;
        m_watch = display;
        m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { drainWatch(); });
    }

    void drainWatch()
    {
        // Events that arrive while the owner is asked for wait in Xlib's queue, not on the
        // socket: go round until none is left.
        while (true) {
            bool ownerChanged = false;
            while (XPending(m_watch)) {
                XEvent event;
                XNextEvent(m_watch, &event);
                ownerChanged = ownerChanged || event.type == m_fixesEventBase + XFixesSelectionNotify;
            }
            if (!ownerChanged)
                return;
            const bool running = XGetSelectionOwner(m_watch, m_selection) != None;
            if (running != m_watchedRunning) {
                m_watchedRunning = running;
                Q_EMIT compositorChanged(running);
            }
        }
    }

    // A connection of our own for asking about redirection, opened once; none without the
    // Composite extension.
    Display *probe()
    {
        if (m_probeTried)
            return m_probe;
        m_probeTried = true;
        Display *qt = qtDisplay();
        Display *display = qt && !X11Connection::isWaylandSession() ? XOpenDisplay(DisplayString(qt)) : nullptr;
        int eventBase = 0, errorBase = 0, major = 0, minor = 2;
        if (display && XCompositeQueryExtension(display, &eventBase, &errorBase)
            && XCompositeQueryVersion(display, &major, &minor)) {
            m_probe = display;
        } else if (display) {
            XCloseDisplay(display);
        }
        return m_probe;
    }

    static xcb_connection_t *connection()
    {
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        return x11 ? x11->connection() : nullptr;
    }

    // Qt's Xlib display, opened with its -display argument or DISPLAY.
    static Display *qtDisplay()
    {
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        return x11 ? x11->display() : nullptr;
    }

    // The screen Qt's connection was opened on.
    static int screenNumber()
    {
        Display *qt = qtDisplay();
        return qt ? DefaultScreen(qt) : 0;
    }

    xcb_atom_t atom(xcb_connection_t *c, const char *name)
    {
        const QByteArray key(name);
        if (const auto it = m_atoms.constFind(key); it != m_atoms.constEnd())
            return *it;
        xcb_intern_atom_reply_t *reply
            = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        m_atoms.insert(key, value);
        return value;
    }

    template<class States> void addStates(xcb_connection_t *c, xcb_window_t window, const States &states)
    {
        const xcb_atom_t property = atom(c, "_NET_WM_STATE");
        std::vector<xcb_atom_t> present;
        if (xcb_get_property_reply_t *reply
            = xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_ATOM, 0, 1024), nullptr)) {
            if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
                const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
                present.assign(atoms, atoms + xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t)));
            }
            std::free(reply);
        }
        std::vector<xcb_atom_t> added;
        for (const char *state : states) {
            const xcb_atom_t value = atom(c, state);
            if (std::find(present.begin(), present.end(), value) == present.end())
                added.push_back(value);
        }
        if (!added.empty())
            xcb_change_property(
                c, XCB_PROP_MODE_APPEND, window, property, XCB_ATOM_ATOM, 32, quint32(added.size()), added.data());
    }

    void send(xcb_connection_t *c, xcb_window_t window, const char *type, const std::vector<quint32> &data)
    {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screenNumber() && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem)
            return;
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom(c, type);
        for (size_t i = 0; i < data.size() && i < 5; ++i)
            event.data.data32[i] = data[i];
        xcb_send_event(c, 0, screens.data->root,
            XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
            reinterpret_cast<const char *>(&event));
    }

    static void setShape(QWindow &window, xcb_shape_kind_t kind, const QRegion &region)
    {
        xcb_connection_t *c = connection();
        if (!c)
            return;
        // Regions are in device-independent pixels; the server counts device pixels.
        const qreal ratio = window.devicePixelRatio();
        std::vector<xcb_rectangle_t> rects;
        for (const QRect &r : region) {
            const int x0 = int(std::floor(r.x() * ratio));
            const int y0 = int(std::floor(r.y() * ratio));
            const int x1 = int(std::ceil((r.x() + r.width()) * ratio));
            const int y1 = int(std::ceil((r.y() + r.height()) * ratio));
            rects.push_back({qint16(x0), qint16(y0), quint16(x1 - x0), quint16(y1 - y0)});
        }
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_UNSORTED, xcb_window_t(window.winId()), 0, 0,
            quint32(rects.size()), rects.data());
        xcb_flush(c);
    }

    QHash<QByteArray, xcb_atom_t> m_atoms;
    Display *m_watch = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    Atom m_selection = 0;
    int m_fixesEventBase = 0;
    bool m_watchedRunning = false;
    bool m_watchTried = false;
    Display *m_probe = nullptr;
    bool m_probeTried = false;
    // Set by the error handler while a redirection is asked for (Xlib reports through a
    // process-wide function).
    static inline bool s_probeRefused = false;
};

} // namespace

std::unique_ptr<PanelWindowing> PanelWindowing::createSystem()
{
    return std::make_unique<PanelWindowingX11>();
}
