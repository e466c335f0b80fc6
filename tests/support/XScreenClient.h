// A client of our own on one screen of a test's X server: it can play a compositing manager
// (own the screen's compositor selection), look at the shape of the program's windows and
// read what the screen shows.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>
#include <xcb/xcb.h>

class XScreenClient
{
    Q_DISABLE_COPY_MOVE(XScreenClient)

public:
    // `display` as ":N"; `screen` is the X screen number on it.
    XScreenClient(const QString &display, int screen);
    ~XScreenClient();

    bool isConnected() const;
    // Owns _NET_WM_CM_S<screen>; true once the server has taken that in.
    bool claimCompositorSelection();
    // The compositor goes away: its selection window with it.
    void releaseCompositorSelection();
    // As a compositor does once it has announced itself: redirects the screen's top-level
    // windows for drawing them itself; true once the server has taken that in. Given back
    // with the selection.
    bool takeOverWindows();
    // Whether the top-level window named `title` on this screen has a bounding shape of its
    // own; nothing while no such window is there.
    std::optional<bool> boundingShaped(const QByteArray &title);
    // The window that owns the selection `name` now (CLIPBOARD, PRIMARY…); 0 when none does.
    xcb_window_t selectionOwner(const QByteArray &name);
    // The whole screen as it shows now; null when it cannot be read.
    QImage image();

private:
    xcb_atom_t atom(const QByteArray &name);

    xcb_connection_t *m_connection = nullptr;
    xcb_screen_t *m_screen = nullptr;
    int m_screenNumber = 0;
    xcb_window_t m_compositorOwner = 0;
    QString m_displayName;
    // An Xlib connection of its own for the redirection (there are no xcb headers for it).
    struct _XDisplay *m_drawing = nullptr;
};
