// Another program's drag that never hands its data over, as a hung or hostile program would: it
// offers a file address and plain text, speaks the drag protocol (XDND) to whatever window is
// under a point, and leaves every request for the data unanswered.
//   silent-drag-source
// Reads commands on standard input, one a line:
//   grab       takes the pointer, as a drag's source does while its button is held (the window
//              under it then hears no motion of its own); prints "grabbed" or "no grab"
//   over X Y   enters (once) and moves over the point X,Y of the screen; prints "status 1" when
//              the window there would take a drop, "status 0" when not, "no status" when it
//              gives no answer within ten seconds, "no target" where no window takes drags
//   drop       drops where it is and lets the pointer go; prints "finished" once the window
//              says the drop is over ("no finish" after ten seconds)
// Prints "ready" once it owns the drag's selection.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kAnswerMs = 10000;

xcb_connection_t *c = nullptr;
xcb_window_t root = 0;
xcb_window_t source = 0;

xcb_atom_t intern(const char *name)
{
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

bool isAware(xcb_window_t window)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, intern("XdndAware"), XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr);
    const bool aware = reply && reply->type != XCB_ATOM_NONE;
    std::free(reply);
    return aware;
}

// The innermost window under the point that takes drags; none when there is none.
xcb_window_t targetAt(int x, int y)
{
    xcb_window_t window = root;
    for (;;) {
        xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, root, window, int16_t(x), int16_t(y)), nullptr);
        const xcb_window_t child = reply ? reply->child : xcb_window_t(XCB_WINDOW_NONE);
        std::free(reply);
        if (child == XCB_WINDOW_NONE)
            return XCB_WINDOW_NONE;
        if (isAware(child))
            return child;
        window = child;
    }
}

void send(xcb_window_t target, const char *type, uint32_t d1, uint32_t d2, uint32_t d3, uint32_t d4)
{
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = target;
    event.type = intern(type);
    event.data.data32[0] = source;
    event.data.data32[1] = d1;
    event.data.data32[2] = d2;
    event.data.data32[3] = d3;
    event.data.data32[4] = d4;
    xcb_send_event(c, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    xcb_flush(c);
}

// Waits for the client message `type` to our window; every request for the data meanwhile is
// left unanswered. Its second word, or -1 when it did not come in time.
long awaitMessage(const char *type)
{
    const xcb_atom_t wanted = intern(type);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMs);
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            long found = -1;
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                if (message->type == wanted)
                    found = long(message->data.data32[1]);
            }
            std::free(event);
            if (found >= 0)
                return found;
        }
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0 || xcb_connection_has_error(c))
            return -1;
        pollfd descriptor {xcb_get_file_descriptor(c), POLLIN, 0};
        (void)::poll(&descriptor, 1, int(left));
    }
}

void say(const std::string &line)
{
    std::cout << line << std::endl;
}

} // namespace

int main()
{
    int screenNumber = 0;
    c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    root = screens.data->root;
    source = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, source, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t types[] = {intern("text/uri-list"), intern("UTF8_STRING"), intern("text/plain;charset=utf-8")};
    const xcb_atom_t copy = intern("XdndActionCopy");
    xcb_set_selection_owner(c, source, intern("XdndSelection"), XCB_CURRENT_TIME);
    xcb_flush(c);
    say("ready");

    xcb_window_t over = XCB_WINDOW_NONE;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "grab") {
            xcb_grab_pointer_reply_t *reply = xcb_grab_pointer_reply(c,
                xcb_grab_pointer(c, 0, root,
                    XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_BUTTON_RELEASE, XCB_GRAB_MODE_ASYNC,
                    XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME),
                nullptr);
            say(reply && reply->status == XCB_GRAB_STATUS_SUCCESS ? "grabbed" : "no grab");
            std::free(reply);
        } else if (command == "over") {
            int x = 0;
            int y = 0;
            words >> x >> y;
            const xcb_window_t target = targetAt(x, y);
            if (target != over && over != XCB_WINDOW_NONE)
                send(over, "XdndLeave", 0, 0, 0, 0);
            if (target == XCB_WINDOW_NONE) {
                over = XCB_WINDOW_NONE;
                say("no target");
                continue;
            }
            if (target != over)
                send(target, "XdndEnter", 5u << 24, types[0], types[1], types[2]);
            over = target;
            send(target, "XdndPosition", 0, (uint32_t(x) << 16) | uint32_t(y), XCB_CURRENT_TIME, copy);
            const long status = awaitMessage("XdndStatus");
            say(status < 0 ? "no status" : ((status & 1) ? "status 1" : "status 0"));
        } else if (command == "drop") {
            if (over == XCB_WINDOW_NONE) {
                say("no target");
                continue;
            }
            send(over, "XdndDrop", 0, XCB_CURRENT_TIME, 0, 0);
            xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
            xcb_flush(c);
            over = XCB_WINDOW_NONE;
            say(awaitMessage("XdndFinished") < 0 ? "no finish" : "finished");
        }
    }
    xcb_disconnect(c);
    return 0;
}
