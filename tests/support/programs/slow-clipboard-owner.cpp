// Owns the X CLIPBOARD with a text and hands it over piece by piece (INCR), one byte per piece
// and a pause before each, as a slow program would:
//   slow-clipboard-owner TEXT [PAUSE_MS]
// Prints "owning" once it owns the clipboard and "serving" when a reading of the text begins;
// ends when another program takes the clipboard.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Asks the server for the atom of a name and waits for the answer, a full round trip per call. The
// second argument 0 has the server create the atom if no program has used the name yet. A failed
// request gives a null reply, which becomes XCB_ATOM_NONE; the reply belongs to the caller, hence
// the free.
xcb_atom_t intern(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Closes each branch of a selection request: the requestor is told which property holds the
// answer, or XCB_ATOM_NONE for a refusal. Callers write the property first, because the requestor
// reads it as soon as this event arrives. The flush also sends that queued property change.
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
    if (argc < 2)
        return 64;
    const std::string text = argv[1];
    // atoi gives 0 for a word that is not a number, which means no pause at all.
    const int pauseMs = argc > 2 ? std::atoi(argv[2]) : 20;
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    // xcb_connect reports which screen the display name selects; the iterator starts at screen 0
    // and has to be walked there.
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    // A selection must be owned by a window. This one is never mapped and takes no drawing; it
    // only stands for the program as owner.
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t clipboard = intern(c, "CLIPBOARD");
    const xcb_atom_t targets = intern(c, "TARGETS");
    const xcb_atom_t utf8 = intern(c, "UTF8_STRING");
    const xcb_atom_t incr = intern(c, "INCR");
    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
    // Waiting for events does not flush, so without this the claim could stay in the output buffer
    // while the loop below blocks.
    xcb_flush(c);
    std::printf("owning\n");
    // Standard output is fully buffered when it is a pipe, so a waiting reader would not see the
    // word without the flush.
    std::fflush(stdout);

    // The one transfer under way: where it goes and how far it got.
    xcb_window_t requestor = XCB_WINDOW_NONE;
    xcb_atom_t property = XCB_ATOM_NONE;
    size_t sent = 0;
    // True while no transfer runs, so that property changes are ignored until a request for the
    // text arrives.
    bool ended = true;
    while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
        // The top bit only marks events sent by another client with SendEvent; masking it lets
        // those match too.
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_CLEAR) {
            std::free(event);
            break;
        }
        if (type == XCB_SELECTION_REQUEST) {
            const auto request = *reinterpret_cast<xcb_selection_request_event_t *>(event);
            // Old clients may name no property; the convention is then to answer in a property
            // named after the target.
            const xcb_atom_t into = request.property != XCB_ATOM_NONE ? request.property : request.target;
            if (request.target == targets) {
                const xcb_atom_t offered[] = {targets, utf8};
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, into, XCB_ATOM_ATOM, 32, 2, offered);
                notify(c, request, into);
            } else if (request.target == utf8) {
                // The pieces follow each deletion of the property by the requestor.
                const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
                // Must come before the INCR property is written and announced: the requestor may
                // delete it at once, and a deletion that happens before the mask is set is never
                // reported here.
                xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &events);
                const uint32_t size = uint32_t(text.size());
                // INCR in place of the text announces a transfer in pieces; its value tells the
                // requestor how many bytes to expect at least.
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, into, incr, 32, 1, &size);
                requestor = request.requestor;
                property = into;
                sent = 0;
                ended = false;
                notify(c, request, into);
                std::printf("serving\n");
                std::fflush(stdout);
            } else {
                notify(c, request, XCB_ATOM_NONE);
            }
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto *change = reinterpret_cast<xcb_property_notify_event_t *>(event);
            // Writing a piece raises a property event as well, with the state "new value". Only a
            // deletion means that the requestor took the last piece.
            if (!ended && change->window == requestor && change->atom == property
                && change->state == XCB_PROPERTY_DELETE) {
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                // An empty piece tells the requestor that the text is complete. For "ab" the first
                // deletion brings "a", the second "b", the third the empty piece, which sets
                // `ended`. A character of several bytes is split over several pieces.
                const uint32_t length = sent < text.size() ? 1 : 0;
                xcb_change_property(
                    c, XCB_PROP_MODE_REPLACE, requestor, property, utf8, 8, length, text.data() + sent);
                sent += length;
                ended = length == 0;
                xcb_flush(c);
            }
        }
        std::free(event);
    }
    xcb_disconnect(c);
    return 0;
}
