// The real program's settings window under a private X server with a window manager: closed
// by another client (a close message, the window manager's close key, a destroy), it opens
// again from the Nook's gear every time.
#include "ProgramDriver.h"

#include <xcb/xcb.h>

namespace {

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, quint16(qstrlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? xcb_atom_t(reply->atom) : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

// What a pager, a task bar or a script sends to ask a window to close: the WM_DELETE_WINDOW
// message of the window's WM_PROTOCOLS.
bool sendDeleteWindow(const QString &display, const QString &window)
{
    bool ok = false;
    const xcb_window_t target = xcb_window_t(window.toULong(&ok, 0));
    xcb_connection_t *connection = xcb_connect(display.toLatin1().constData(), nullptr);
    if (!ok || xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = target;
    message.type = atom(connection, "WM_PROTOCOLS");
    message.data.data32[0] = atom(connection, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
    // A round trip, so the server has passed it on before this client goes.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
    return true;
}

enum class Closing { deleteMessage, closeKey, destroy };

class SettingsWindowProgram : public ProgramDriver, public ::testing::WithParamInterface<Closing>
{
protected:
    bool closeFromOutside(const QString &window)
    {
        switch (GetParam()) {
        case Closing::deleteMessage:
            return sendDeleteWindow(xvfb.display(), window);
        case Closing::closeKey:
            // Pressed as on the keyboard, through the server, where the window manager takes
            // them. (Sent to the window instead, xdotool fails on the release once the window
            // has gone and leaves Alt held, so the next click is the window manager's.)
            // The key closes the active window, so it is pressed once that is this one.
            return xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window})
                && waitUntil(
                    [&] {
                        QByteArray active;
                        xvfb.run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}, &active);
                        return active.trimmed() == window.toLatin1();
                    },
                    RunningProgram::kWaitMs)
                && xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")});
        case Closing::destroy:
            return xdotool({QStringLiteral("windowclose"), window});
        }
        return false;
    }

    // Moves the pointer down, off the opened notch, and waits for the notch to close.
    bool leaveTheNotch()
    {
        program.forgetLog();
        for (const int y : {60, 200, 400, 600})
            pointTo(QPoint(kScreenWidth / 2, y));
        return program.logged("Quillbeam: closed\n");
    }
};

} // namespace

TEST_P(SettingsWindowProgram, ClosedFromOutsideItOpensAgainFromTheGearEveryTime)
{
    start();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The pointer comes up from below, where the closed window left it.
        for (const int y : {600, 400, 200, 60})
            pointTo(QPoint(kScreenWidth / 2, y));
        const bool opened = openSettingsFromGear();
        keep(screenshot(), QStringLiteral("settings-reopen-%1-%2").arg(int(GetParam())).arg(round));
        ASSERT_TRUE(opened) << program.log().toStdString();
        const QString window = settingsWindow();
        ASSERT_TRUE(closeFromOutside(window));
        ASSERT_TRUE(waitUntil([&] { return settingsWindow().isEmpty(); }, RunningProgram::kWaitMs))
            << program.log().toStdString();
        ASSERT_TRUE(leaveTheNotch()) << program.log().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, SettingsWindowProgram,
    ::testing::Values(Closing::deleteMessage, Closing::closeKey, Closing::destroy),
    [](const ::testing::TestParamInfo<Closing> &info) {
        switch (info.param) {
        case Closing::deleteMessage:
            return std::string("ADeleteMessage");
        case Closing::closeKey:
            return std::string("TheCloseKey");
        case Closing::destroy:
            return std::string("ADestroy");
        }
        return std::string();
    });
