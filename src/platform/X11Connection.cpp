/*
 * Opens an xcb connection on demand and runs requests over it: atom lookups and property reads
 * that block for the server's reply, and client messages sent without waiting. Call ensure()
 * before these, as it sets the connection and root window they use. Reconnecting replaces the
 * connection, so a file descriptor or atom obtained earlier may no longer hold.
 */
#include "platform/X11Connection.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
// Xlib's macros (None, Bool, Status) stay below every Qt header.
#include <X11/Xlib.h>

X11Connection::~X11Connection()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11Connection::isWaylandSession()
{
    return qEnvironmentVariableIsSet("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
}

QByteArray X11Connection::displayName()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (Display *display = x11 ? x11->display() : nullptr)
        return QByteArray(DisplayString(display));
    return qgetenv("DISPLAY");
}

bool X11Connection::ensure()
{
    if (isConnected())
        return true;
    // A broken connection must still be disconnected to be freed. The atom cache goes with it,
    // since a restarted server may number the same names differently.
    if (m_connection)
        xcb_disconnect(m_connection);
    m_connection = nullptr;
    m_atoms.clear();
    const QByteArray display = displayName();
    if (display.isEmpty())
        return false;
    m_connection = xcb_connect(display.constData(), &m_screenNumber);
    // xcb_connect reports failure through the returned object's error state, not through null, and
    // even a failed one must be disconnected.
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // For display :0.1 the screen number is 1, so one step leads from screen 0 to screen 1.
    for (int i = 0; i < m_screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return false;
    }
    m_root = screens.data->root;
    return true;
}

int X11Connection::fileDescriptor() const
{
    return m_connection ? xcb_get_file_descriptor(m_connection) : -1;
}

xcb_atom_t X11Connection::atom(const char *name)
{
    const QByteArray key(name);
    const auto it = m_atoms.constFind(key);
    if (it != m_atoms.constEnd())
        return *it;
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, quint16(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    // A failed lookup is not cached, so the next call asks the server again.
    if (atom != XCB_ATOM_NONE)
        m_atoms.insert(key, atom);
    return atom;
}

std::optional<std::vector<quint32>> X11Connection::cardinals(xcb_window_t window, const char *property, xcb_atom_t type)
{
    // The length 4096 counts 32-bit units, so at most 16384 bytes come back.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, atom(property), type, 0, 4096), nullptr);
    if (!reply)
        return std::nullopt;
    std::optional<std::vector<quint32>> values;
    if (reply->type == type && reply->format == 32) {
        const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
        // The value length is in bytes: 12 bytes give three values, and an empty property of the
        // right type gives an empty list rather than none.
        values.emplace(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

std::optional<quint32> X11Connection::cardinal(xcb_window_t window, const char *property, xcb_atom_t type)
{
    const auto values = cardinals(window, property, type);
    if (!values || values->empty())
        return std::nullopt;
    return values->front();
}

std::optional<QByteArray> X11Connection::bytes(xcb_window_t window, const char *property, xcb_atom_t type)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, atom(property), type, 0, 4096), nullptr);
    if (!reply)
        return std::nullopt;
    std::optional<QByteArray> value;
    if (reply->type == type && reply->format == 8)
        value = QByteArray(
            static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}

void X11Connection::sendToRoot(xcb_window_t window, const char *type, const std::vector<quint32> &data)
{
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(type);
    // The message carries five 32-bit words; missing ones stay zero from the memset and extra ones
    // are dropped.
    for (size_t i = 0; i < data.size() && i < 5; ++i)
        event.data.data32[i] = data[i];
    xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
        reinterpret_cast<const char *>(&event));
    // No reply is awaited here, so without the flush the message could sit in xcb's output buffer.
    xcb_flush(m_connection);
}

void X11Connection::sync()
{
    // The server handles one connection's requests in order, so this reply shows that the earlier
    // ones were processed.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}
