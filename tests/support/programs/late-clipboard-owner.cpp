// Owns the X CLIPBOARD with a text, as a busy program does: every request for its targets is
// answered only after a pause; the text itself comes whole, at once.
//   late-clipboard-owner TEXT PAUSE_MS
// Prints "owning" once it owns the clipboard and "asked" as each request for its targets comes;
// ends when another program takes the clipboard.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Waits for the server's answer, creating the atom if it does not exist yet. An error gives
// XCB_ATOM_NONE.
xcb_atom_t intern(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Tells the requestor that its request is settled. `property` names where the data lies, and
// XCB_ATOM_NONE means refusal; the other fields repeat the request so that the requestor can match
// them.
void notify(xcb_connection_t *c, const xcb_selection_request_event_t &request, xcb_atom_t property)
{
    xcb_selection_notify_event_t answer {};
    answer.response_type = XCB_SELECTION_NOTIFY;
    answer.time = request.time;
    answer.requestor = request.requestor;
    answer.selection = request.selection;
    answer.target = request.target;
    answer.property = property;
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&answer));
    xcb_flush(c);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return 64;
    const std::string text = argv[1];
    const int pauseMs = std::atoi(argv[2]);
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c))
        return 1;
    // Steps to the screen that DISPLAY names, which need not be the first.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t window = xcb_generate_id(c);
    // A selection must be owned by a window; this one is never mapped.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t clipboard = intern(c, "CLIPBOARD");
    const xcb_atom_t targets = intern(c, "TARGETS");
    const xcb_atom_t utf8 = intern(c, "UTF8_STRING");
    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
    xcb_flush(c);
    std::printf("owning\n");
    std::fflush(stdout);

    while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
        // The top bit marks events sent by another client, so 0x9e and 0x1e both count as a
        // SelectionRequest.
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_CLEAR) {
            std::free(event);
            break;
        }
        if (type == XCB_SELECTION_REQUEST) {
            const auto request = *reinterpret_cast<xcb_selection_request_event_t *>(event);
            // Older clients may name no property; by convention the target atom then serves as
            // one.
            const xcb_atom_t into = request.property != XCB_ATOM_NONE ? request.property : request.target;
            if (request.target == targets) {
                std::printf("asked\n");
                std::fflush(stdout);
                // Sleeps in the only event loop, so later requests queue up: with a pause of 500,
                // two requests for targets that come together are answered after about 500 and
                // 1000 ms.
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                const xcb_atom_t offered[] = {targets, utf8};
                // The data must be stored before notify(), as the requestor may read the property
                // as soon as it hears. The length counts items of the given width: two 32-bit
                // atoms here, bytes for the text.
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, into, XCB_ATOM_ATOM, 32, 2, offered);
                notify(c, request, into);
            } else if (request.target == utf8) {
                xcb_change_property(
                    c, XCB_PROP_MODE_REPLACE, request.requestor, into, utf8, 8, uint32_t(text.size()), text.data());
                notify(c, request, into);
            } else {
                notify(c, request, XCB_ATOM_NONE);
            }
        }
        std::free(event);
    }
    xcb_disconnect(c);
    return 0;
}
