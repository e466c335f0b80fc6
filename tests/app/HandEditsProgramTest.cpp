// The real program on an X server of two X screens with a tray, its settings window never
// opened: the display options edited by hand in the preferences file apply at once (a notch on
// the second screen, a wider notch, the tray icon gone).
#include "support/PrivateBus.h"
#include "support/ProgramHome.h"
#include "support/RunningProgram.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace {

constexpr quint32 kDesktopColour = 0x3366aa;
constexpr QSize kScreenSize {1440, 900};

// A tray manager of the test's own (the XEmbed system tray protocol): it owns the tray
// selection of the first X screen and counts the icons that ask to dock and then go.
class TrayManager
{
public:
    explicit TrayManager(const QString &display)
        : m_c(xcb_connect(display.toLatin1().constData(), nullptr))
    {
        if (xcb_connection_has_error(m_c))
            return;
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_owner = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_owner, screen->root, 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S0");
        m_opcode = atom("_NET_SYSTEM_TRAY_OPCODE");
        xcb_set_selection_owner(m_c, m_owner, selection, XCB_CURRENT_TIME);
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = screen->root;
        event.type = atom("MANAGER");
        event.data.data32[0] = XCB_CURRENT_TIME;
        event.data.data32[1] = selection;
        event.data.data32[2] = m_owner;
        xcb_send_event(m_c, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char *>(&event));
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }
    ~TrayManager() { xcb_disconnect(m_c); }

    bool isRunning() const { return m_owner != 0; }

    // Icons that asked to dock, and those of them that were withdrawn since.
    int docked()
    {
        poll();
        return m_docked;
    }
    int gone()
    {
        poll();
        return m_gone;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply
            = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, quint16(qstrlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    void poll()
    {
        constexpr quint32 kRequestDock = 0;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_c)) {
            const int type = event->response_type & 0x7f;
            if (type == XCB_CLIENT_MESSAGE) {
                const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                if (message->type == m_opcode && message->data.data32[1] == kRequestDock) {
                    ++m_docked;
                    // Told when the icon's window goes away or is withdrawn.
                    const quint32 mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                    xcb_change_window_attributes(m_c, message->data.data32[2], XCB_CW_EVENT_MASK, &mask);
                    xcb_flush(m_c);
                }
            } else if (type == XCB_DESTROY_NOTIFY || type == XCB_UNMAP_NOTIFY) {
                ++m_gone;
            }
            std::free(event);
        }
    }

    xcb_connection_t *m_c;
    xcb_window_t m_owner = 0;
    xcb_atom_t m_opcode = XCB_ATOM_NONE;
    int m_docked = 0;
    int m_gone = 0;
};

class HandEditsProgram : public ::testing::Test
{
protected:
    QString screenName(int screen) const { return xvfb.display() + u'.' + QString::number(screen); }

    QImage shotOf(int screen)
    {
        return xvfb.grab(screen);
    }
    // The width of the closed notch at the top centre of `screen`; 1 where none is drawn.
    int notchWidth(int screen)
    {
        const QImage image = shotOf(screen);
        return image.isNull() ? 0 : runAcrossCentre(image, 10, kDesktopColour);
    }

    XvfbSession xvfb {kScreenSize,
        {QStringLiteral("-screen"), QStringLiteral("1"),
            QStringLiteral("%1x%2x24").arg(kScreenSize.width()).arg(kScreenSize.height())}};
    QTemporaryDir scratch;
    RunningProgram program;
};

} // namespace

TEST_F(HandEditsProgram, DisplayOptionsEditedInTheFileApplyWithoutTheSettingsWindow)
{
    ASSERT_TRUE(xvfb.isRunning());
    for (int screen : {0, 1})
        ASSERT_TRUE(paintDesktop(screenName(screen), kDesktopColour));
    TrayManager tray(screenName(0));
    ASSERT_TRUE(tray.isRunning());
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    auto environment = programHome(scratch.filePath(QStringLiteral("home")), xvfb.environment());
    ASSERT_TRUE(environment);
    environment->insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    ASSERT_TRUE(program.start(QStringLiteral(QB_BIN_DIR "/quillbeam"), {}, *environment)
        && program.logged("Quillbeam: started\n"))
        << program.log().toStdString();

    int before = 0;
    ASSERT_TRUE(waitUntil([&] { return (before = notchWidth(0)) > 1; }, RunningProgram::kWaitMs))
        << program.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return tray.docked() == 1; }, RunningProgram::kWaitMs)) << "the tray icon docks";
    EXPECT_LE(notchWidth(1), 1) << "one screen only";

    // Edited as an editor saves: a new file put in the old one's place.
    const QString path = environment->value(QStringLiteral("XDG_CONFIG_HOME")) + "/quillbeam/com.quillbeam.app.json";
    QFile current(path);
    ASSERT_TRUE(current.open(QIODevice::ReadOnly));
    QJsonObject preferences = QJsonDocument::fromJson(current.readAll()).object();
    current.close();
    preferences.insert(QStringLiteral("showOnAllScreens"), true);
    preferences.insert(QStringLiteral("notchWidthAdjustment"), 40);
    preferences.insert(QStringLiteral("showMenuBarIcon"), false);
    QSaveFile edited(path);
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly));
    edited.write(QJsonDocument(preferences).toJson());
    ASSERT_TRUE(edited.commit());

    EXPECT_TRUE(waitUntil([&] { return notchWidth(1) > 1; }, RunningProgram::kWaitMs))
        << "a notch on the second screen" << program.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return std::abs(notchWidth(0) - (before + 40)) <= 2; }, RunningProgram::kWaitMs))
        << "the notch is " << notchWidth(0) << " wide, was " << before;
    EXPECT_TRUE(waitUntil([&] { return tray.gone() >= 1; }, RunningProgram::kWaitMs)) << "the tray icon goes";
}
