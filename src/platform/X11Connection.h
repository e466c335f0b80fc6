// One xcb connection of our own to the X server, with the root window and interned atoms.
// The window layers use their own connection rather than Qt's, so a slow reply or an
// error never lands in Qt's event handling.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>
#include <xcb/xcb.h>

class X11Connection
{
    Q_DISABLE_COPY_MOVE(X11Connection)

public:
    X11Connection() = default;
    ~X11Connection();

    // Connects when not connected (or after the connection broke); false without a display.
    bool ensure();
    bool isConnected() const { return m_connection && !xcb_connection_has_error(m_connection); }
    xcb_connection_t *get() const { return m_connection; }
    xcb_window_t root() const { return m_root; }
    int screenNumber() const { return m_screenNumber; }
    int fileDescriptor() const;

    xcb_atom_t atom(const char *name);

    // Property reads; nothing when the property is missing or of another type or format.
    std::optional<std::vector<quint32>> cardinals(xcb_window_t window, const char *property, xcb_atom_t type);
    std::optional<quint32> cardinal(xcb_window_t window, const char *property, xcb_atom_t type);
    std::optional<QByteArray> bytes(xcb_window_t window, const char *property, xcb_atom_t type);

    // A client message to the root window, as EWMH asks of requests to the window manager.
    void sendToRoot(xcb_window_t window, const char *type, const std::vector<quint32> &data);

    // Waits until the server has handled everything sent so far.
    void sync();

    // Set for processes that must not talk to an X server (Wayland sessions).
    static bool isWaylandSession();
    // The display Qt runs on (its -display argument, else DISPLAY); DISPLAY while Qt is not
    // on X11. Empty when there is none.
    static QByteArray displayName();

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    int m_screenNumber = 0;
    QHash<QByteArray, xcb_atom_t> m_atoms;
};
