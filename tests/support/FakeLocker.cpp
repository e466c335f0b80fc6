/*
 * Acts as a separate X client that takes the keyboard, by a grab or by focusing its own window,
 * and collects the key presses it receives. Events wait on its connection until typed() or
 * presses() drains them into running totals. If the display could not be opened, the calls fail or
 * do nothing.
 */
#include "support/FakeLocker.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

FakeLocker::FakeLocker(const QByteArray &display)
    : m_display(XOpenDisplay(display.constData()))
{
}

FakeLocker::~FakeLocker()
{
    if (m_display && m_window)
        XDestroyWindow(m_display, m_window);
    if (m_display)
        XCloseDisplay(m_display);
}

bool FakeLocker::grab()
{
    if (!m_display)
        return false;
    const int status
        = XGrabKeyboard(m_display, DefaultRootWindow(m_display), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    // A round trip, so the server has handled the request before the test goes on.
    XSync(m_display, False);
    return status == GrabSuccess;
}

void FakeLocker::release()
{
    if (!m_display)
        return;
    XUngrabKeyboard(m_display, CurrentTime);
    XSync(m_display, False);
}

bool FakeLocker::takeFocus()
{
    if (!m_display)
        return false;
    const Window root = DefaultRootWindow(m_display);
    m_window = XCreateSimpleWindow(m_display, root, 0, 0, 100, 100, 0, 0, 0);
    XSelectInput(m_display, m_window, KeyPressMask | StructureNotifyMask);
    XMapRaised(m_display, m_window);
    XEvent event;
    XWindowEvent(m_display, m_window, StructureNotifyMask, &event);
    // Focusing a window that is not yet viewable is an X error, so this waits for it to be mapped.
    while (event.type != MapNotify)
        XWindowEvent(m_display, m_window, StructureNotifyMask, &event);
    XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
    XSync(m_display, False);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    return focus == m_window;
}

void FakeLocker::drain()
{
    if (!m_display)
        return;
    // Brings in events the server has already sent, so XPending sees them.
    XSync(m_display, False);
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type != KeyPress)
            continue;
        ++m_presses;
        char text[16] = {};
        KeySym keysym = NoSymbol;
        const int length = XLookupString(&event.xkey, text, sizeof text - 1, &keysym, nullptr);
        // XLookupString gives a carriage return for this key, so it is recorded as a newline
        // instead.
        if (keysym == XK_Return)
            m_typed += QLatin1Char('\n');
        else if (length > 0)
            m_typed += QString::fromLatin1(text, length);
    }
}

QString FakeLocker::typed()
{
    drain();
    return m_typed;
}

int FakeLocker::presses()
{
    drain();
    return m_presses;
}
