/*
 * Runs a thread with its own X connection that keeps requesting one key grab and counts each one
 * granted, until stop() or the destructor ends it.
 */
#include "support/KeyGrabProber.h"

#include <cstdlib>

KeyGrabProber::KeyGrabProber(const QString &display, xcb_keycode_t keycode, quint16 modifiers)
{
    m_thread = std::thread([this, name = display.toUtf8(), keycode, modifiers] {
        xcb_connection_t *c = xcb_connect(name.constData(), nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        while (m_probing && !xcb_connection_has_error(c)) {
            xcb_generic_error_t *refused = xcb_request_check(
                c, xcb_grab_key_checked(c, 0, root, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            if (refused) {
                std::free(refused);
                continue;
            }
            ++m_lapses;
            std::free(xcb_request_check(c, xcb_ungrab_key_checked(c, keycode, root, modifiers)));
        }
        xcb_disconnect(c);
    });
}

KeyGrabProber::~KeyGrabProber()
{
    (void)stop();
}

int KeyGrabProber::stop()
{
    // The flag must fall before join(), or the loop would keep running on a healthy connection;
    // joinable() lets the destructor call this again after an explicit stop().
    m_probing = false;
    if (m_thread.joinable())
        m_thread.join();
    return m_lapses;
}
