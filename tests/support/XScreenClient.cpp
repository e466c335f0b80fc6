/*
 * Speaks to an X server over two connections: xcb for selections, window queries and the screen
 * image, and an Xlib one, opened on first need, for Composite redirection. The constructor looks
 * up the wanted screen and isConnected tells whether that worked; selectionOwner, boundingShaped
 * and image give an empty result when it did not. A compositor is played in the order
 * claimCompositorSelection, takeOverWindows, releaseCompositorSelection. Replies from xcb are heap
 * memory that the method asking for them has to free.
 */
#include "support/XScreenClient.h"

#include <QSysInfo>
#include <cstdlib>
#include <cstring>
#include <xcb/shape.h>
// Xlib's macros stay below the other headers.
#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>

XScreenClient::XScreenClient(const QString &display, int screen)
    : m_connection(xcb_connect(display.toLatin1().constData(), nullptr))
    , m_screenNumber(screen)
    , m_displayName(display)
{
    // xcb_connect returns an object even when it fails, with the error kept inside, so the state
    // is checked and not the pointer. The destructor has to disconnect in both cases.
    if (xcb_connection_has_error(m_connection))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // With screen 1 on a server that has one screen, a single step brings rem to 0, m_screen
    // becomes null and isConnected is false. The screen data belongs to the connection and is not
    // freed here.
    for (int i = 0; i < screen && screens.rem; ++i)
        xcb_screen_next(&screens);
    m_screen = screens.rem ? screens.data : nullptr;
}

XScreenClient::~XScreenClient()
{
    if (m_drawing)
        XCloseDisplay(m_drawing);
    xcb_disconnect(m_connection);
}

bool XScreenClient::isConnected() const
{
    return !xcb_connection_has_error(m_connection) && m_screen;
}

bool XScreenClient::claimCompositorSelection()
{
    if (!isConnected())
        return false;
    // A selection is owned through a window, so a tiny input-only one is made for it and never
    // mapped.
    m_compositorOwner = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_compositorOwner, m_screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, m_screen->root_visual, 0, nullptr);
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(m_screenNumber);
    const xcb_atom_t selection = atom(name);
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_set_selection_owner(m_connection, m_compositorOwner, selection, XCB_CURRENT_TIME);
    // Setting an owner brings no reply, so the owner is read back. The server handles the requests
    // of one connection in order, so the answer already reflects the change.
    return selectionOwner(name) == m_compositorOwner;
}

xcb_window_t XScreenClient::selectionOwner(const QByteArray &name)
{
    const xcb_atom_t selection = isConnected() ? atom(name) : xcb_atom_t(XCB_ATOM_NONE);
    if (selection == XCB_ATOM_NONE)
        return XCB_WINDOW_NONE;
    xcb_get_selection_owner_reply_t *owner
        = xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, selection), nullptr);
    const xcb_window_t window = owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(owner);
    return window;
}

xcb_atom_t XScreenClient::atom(const QByteArray &name)
{
    // The 0 has the server create the name when it does not exist yet, so NONE means that the
    // request failed.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, quint16(name.size()), name.constData()), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

void XScreenClient::releaseCompositorSelection()
{
    if (m_drawing) {
        // Nothing orders the two connections against each other. XSync waits until the server has
        // undone the redirection, so the windows are given back before the selection goes.
        XCompositeUnredirectSubwindows(m_drawing, RootWindow(m_drawing, m_screenNumber), CompositeRedirectManual);
        XSync(m_drawing, False);
    }
    // The server drops a selection's owner when the owning window is destroyed. xcb only queues
    // the request, hence the flush.
    xcb_destroy_window(m_connection, m_compositorOwner);
    xcb_flush(m_connection);
}

bool XScreenClient::takeOverWindows()
{
    if (!m_drawing)
        m_drawing = XOpenDisplay(m_displayName.toLatin1().constData());
    if (!m_drawing)
        return false;
    // Manual redirection keeps the windows' contents off the screen and leaves the painting to
    // this client.
    XCompositeRedirectSubwindows(m_drawing, RootWindow(m_drawing, m_screenNumber), CompositeRedirectManual);
    XSync(m_drawing, False);
    return true;
}

std::optional<bool> XScreenClient::boundingShaped(const QByteArray &title)
{
    if (!isConnected())
        return std::nullopt;
    xcb_query_tree_reply_t *tree
        = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_screen->root), nullptr);
    if (!tree)
        return std::nullopt;
    std::optional<bool> shaped;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    // Only direct children of the root are looked at, and the search ends at the first match whose
    // shape could be read. A window that vanishes meanwhile gives null replies and is passed over.
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !shaped; ++i) {
        // The property is taken whatever its type, and its bytes must equal `title` exactly. The
        // 256 counts units of four bytes, so a name is cut after 1024 bytes.
        xcb_get_property_reply_t *name = xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 0, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256), nullptr);
        const bool named = name
            && QByteArray(static_cast<const char *>(xcb_get_property_value(name)), xcb_get_property_value_length(name))
                == title;
        std::free(name);
        if (!named)
            continue;
        xcb_shape_query_extents_reply_t *extents
            = xcb_shape_query_extents_reply(m_connection, xcb_shape_query_extents(m_connection, children[i]), nullptr);
        if (extents)
            shaped = extents->bounding_shaped != 0;
        std::free(extents);
    }
    // The children array lies inside this reply, so it must outlive the loop.
    std::free(tree);
    return shaped;
}

QImage XScreenClient::image()
{
    if (!isConnected())
        return {};
    // The screens are 24 bits deep in 32-bit pixels; in the host's own order that is exactly a
    // QImage of RGB32.
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    bool thirtyTwo = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        thirtyTwo |= f.data->depth == 24 && f.data->bits_per_pixel == 32;
    // True when server and host are both little-endian or both big-endian.
    const bool hostOrder
        = (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) == (QSysInfo::ByteOrder == QSysInfo::LittleEndian);
    if (m_screen->root_depth != 24 || !thirtyTwo || !hostOrder)
        return {};
    const int width = m_screen->width_in_pixels;
    const int height = m_screen->height_in_pixels;
    xcb_get_image_reply_t *reply = xcb_get_image_reply(m_connection,
        xcb_get_image(
            m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_screen->root, 0, 0, quint16(width), quint16(height), ~0u),
        nullptr);
    QImage image;
    // A 1440 by 900 screen needs 1440 * 900 * 4 = 5184000 bytes; a failed or short reply leaves
    // the image null.
    if (reply && xcb_get_image_data_length(reply) >= width * height * 4) {
        // This QImage constructor only wraps the reply's memory, so the pixels are copied before
        // the reply is freed.
        image = QImage(xcb_get_image_data(reply), width, height, width * 4, QImage::Format_RGB32).copy();
        // The pad byte is the server's to fill: opaque, as a picture read from a file is.
        for (int y = 0; y < height; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] |= 0xff000000u;
        }
    }
    std::free(reply);
    return image;
}
