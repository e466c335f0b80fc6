// The tray as X shows it, on a private X server: a panel strip the work area leaves out, an
// icon on it, and a tray manager that names its icons' colour.
#include "platform/TrayShade.h"
#include "support/ProgramHome.h"
#include "support/TestEnvironment.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace {

// A client of the test's own that draws windows and sets properties, as a panel would.
class PanelClient
{
public:
    explicit PanelClient(const QString &display)
        : m_c(xcb_connect(display.toLatin1().constData(), nullptr))
    {
        if (!xcb_connection_has_error(m_c))
            m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
    }
    ~PanelClient() { xcb_disconnect(m_c); }

    bool isConnected() const { return m_screen != nullptr; }

    xcb_window_t paintedWindow(const QRect &rect, quint32 colour)
    {
        const xcb_window_t window = xcb_generate_id(m_c);
        const quint32 values[] = {colour, 1};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, window, m_screen->root, qint16(rect.x()), qint16(rect.y()),
            quint16(rect.width()), quint16(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual,
            XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_c, window);
        sync();
        return window;
    }

    void setCardinals(xcb_window_t window, const char *property, const std::vector<quint32> &values)
    {
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, atom(property), XCB_ATOM_CARDINAL, 32,
            quint32(values.size()), values.data());
        sync();
    }

    bool own(const char *selection, xcb_window_t window)
    {
        xcb_set_selection_owner(m_c, window, atom(selection), XCB_CURRENT_TIME);
        sync();
        return true;
    }

    // What a tray manager sends once it owns the tray selection (the MANAGER convention).
    void announce(const char *selection, xcb_window_t owner)
    {
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = m_screen->root;
        event.type = atom("MANAGER");
        event.data.data32[0] = XCB_CURRENT_TIME;
        event.data.data32[1] = atom(selection);
        event.data.data32[2] = owner;
        xcb_send_event(m_c, 0, m_screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char *>(&event));
        sync();
    }

    xcb_window_t root() const { return m_screen->root; }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply
            = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, quint16(qstrlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    xcb_connection_t *m_c;
    xcb_screen_t *m_screen = nullptr;
};

const QColor kPanel(0x20, 0x20, 0x20);

} // namespace

TEST(TrayShadeX11, SeesThePanelTheIconsSurroundingsAndTheTraysOwnColour)
{
    XvfbSession xvfb({800, 600});
    ASSERT_TRUE(xvfb.isRunning());
    ScopedEnvironment environment;
    environment.set("DISPLAY", xvfb.display().toLatin1());
    environment.unset("WAYLAND_DISPLAY");
    // A light desktop under a dark panel along the top, which the work area leaves out.
    ASSERT_TRUE(paintDesktop(xvfb.display(), 0xf0f0f0));
    PanelClient panel(xvfb.display());
    ASSERT_TRUE(panel.isConnected());
    const xcb_window_t strip = panel.paintedWindow(QRect(0, 0, 800, 28), kPanel.rgb() & 0xffffff);
    panel.setCardinals(panel.root(), "_NET_WORKAREA", {0, 28, 800, 572});

    const auto shade = TrayShade::createSystem();
    TrayLook look = shade->look(QRect());
    EXPECT_FALSE(look.foreground);
    EXPECT_FALSE(look.aroundIcon);
    EXPECT_EQ(look.panel, kPanel);
    EXPECT_FALSE(look.prefersDark) << "the panel told already";

    // An icon on the panel in a colour of its own: only the tray's pixels around it count.
    const QRect icon(300, 6, 16, 16);
    panel.paintedWindow(icon, 0xff0000);
    look = shade->look(icon);
    EXPECT_EQ(look.aroundIcon, kPanel);

    // A tray that names its icons' colour is taken at its word.
    ASSERT_TRUE(panel.own("_NET_SYSTEM_TRAY_S0", strip));
    panel.setCardinals(
        strip, "_NET_SYSTEM_TRAY_COLORS", {0xffff, 0x8888, 0x0000, 0xffff, 0, 0, 0xffff, 0xffff, 0, 0, 0xffff, 0});
    look = shade->look(icon);
    EXPECT_EQ(look.foreground, QColor(0xff, 0x88, 0x00));
}

namespace {

// _NET_SYSTEM_TRAY_COLORS naming `colour` as the icons' normal colour (16-bit channels).
std::vector<quint32> trayColours(const QColor &colour)
{
    const auto wide = [](int channel) { return quint32(channel * 0x101); };
    return {
        wide(colour.red()), wide(colour.green()), wide(colour.blue()), 0xffff, 0, 0, 0xffff, 0xffff, 0, 0, 0xffff, 0};
}

} // namespace

TEST(TrayShadeX11, TellsWhenTheTrayNamesOtherColoursAndWhenAnotherTrayTakesOver)
{
    XvfbSession xvfb({800, 600});
    ASSERT_TRUE(xvfb.isRunning());
    ScopedEnvironment environment;
    environment.set("DISPLAY", xvfb.display().toLatin1());
    environment.unset("WAYLAND_DISPLAY");
    PanelClient panel(xvfb.display());
    ASSERT_TRUE(panel.isConnected());
    const xcb_window_t dark = panel.paintedWindow(QRect(0, 0, 800, 28), 0x202020);
    panel.setCardinals(dark, "_NET_SYSTEM_TRAY_COLORS", trayColours(QColor(0xee, 0xee, 0xee)));
    ASSERT_TRUE(panel.own("_NET_SYSTEM_TRAY_S0", dark));

    const auto shade = TrayShade::createSystem();
    int changes = 0;
    shade->watch([&] { ++changes; });
    EXPECT_EQ(shade->look(QRect()).foreground, QColor(0xee, 0xee, 0xee));

    // The same tray names another colour (a theme turned).
    panel.setCardinals(dark, "_NET_SYSTEM_TRAY_COLORS", trayColours(QColor(0xff, 0x88, 0x00)));
    ASSERT_TRUE(waitUntil([&] { return changes == 1; }));
    EXPECT_EQ(shade->look(QRect()).foreground, QColor(0xff, 0x88, 0x00));

    // A light tray replaces it and announces itself.
    const xcb_window_t light = panel.paintedWindow(QRect(0, 0, 800, 28), 0xf0f0f0);
    panel.setCardinals(light, "_NET_SYSTEM_TRAY_COLORS", trayColours(QColor(0x11, 0x11, 0x11)));
    ASSERT_TRUE(panel.own("_NET_SYSTEM_TRAY_S0", light));
    panel.announce("_NET_SYSTEM_TRAY_S0", light);
    ASSERT_TRUE(waitUntil([&] { return changes >= 2; }));
    EXPECT_EQ(shade->look(QRect()).foreground, QColor(0x11, 0x11, 0x11));

    // The new tray's own colours are followed from then on.
    const int before = changes;
    panel.setCardinals(light, "_NET_SYSTEM_TRAY_COLORS", trayColours(QColor(0x33, 0x99, 0xff)));
    ASSERT_TRUE(waitUntil([&] { return changes > before; }));
    EXPECT_EQ(shade->look(QRect()).foreground, QColor(0x33, 0x99, 0xff));
    shade->watch({});
}
