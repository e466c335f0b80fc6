// The X11 volume-key grab against a private X server, driven with xdotool.
#include "platform/VolumeKeyGrabX11.h"

#include "support/TestEnvironment.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <X11/XF86keysym.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

class VolumeKeyGrabX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xvfb.isRunning());
        environment.set("DISPLAY", xvfb.display().toUtf8());
        environment.unset("WAYLAND_DISPLAY");
        environment.unset("XDG_SESSION_TYPE");
        QObject::connect(&keys, &VolumeKeyGrab::pressed, [this](const VolumeKeyPress &press) { presses << press; });
    }

    void type(const QString &keys) { ASSERT_EQ(xvfb.run("xdotool", {"key", keys}), 0); }

    XvfbSession xvfb;
    ScopedEnvironment environment;
    VolumeKeyGrabX11 keys;
    QList<VolumeKeyPress> presses;
};

// Another X client holding one key, as a desktop's media-keys service would.
class OtherClientGrab
{
public:
    OtherClientGrab(const QString &display, xcb_keysym_t keysym)
    {
        m_connection = xcb_connect(display.toUtf8().constData(), nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_connection);
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysym);
        m_keycode = codes ? codes[0] : 0;
        free(codes);
        xcb_key_symbols_free(symbols);
        m_held = !xcb_request_check(m_connection,
            xcb_grab_key_checked(m_connection, 0, m_root, 0, m_keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    ~OtherClientGrab() { xcb_disconnect(m_connection); }
    bool isHeld() const { return m_held; }
    void letGo() { free(xcb_request_check(m_connection, xcb_ungrab_key_checked(m_connection, m_keycode, m_root, 0))); }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_keycode_t m_keycode = 0;
    bool m_held = false;
};

} // namespace

TEST_F(VolumeKeyGrabX11Test, AnX11DisplayIsTrustedAndWaylandIsNot)
{
    EXPECT_TRUE(keys.isTrusted());
    environment.set("XDG_SESSION_TYPE", "wayland");
    EXPECT_FALSE(keys.isTrusted());
    QString reason;
    EXPECT_FALSE(keys.grab(&reason));
    EXPECT_TRUE(reason.contains("Wayland"));
}

TEST_F(VolumeKeyGrabX11Test, WithoutADisplayNothingIsTrustedOrGrabbed)
{
    environment.set("DISPLAY", ":9999");
    EXPECT_FALSE(keys.isTrusted());
    QString reason;
    EXPECT_FALSE(keys.grab(&reason));
    EXPECT_EQ(reason, "no X11 display is reachable");
}

TEST_F(VolumeKeyGrabX11Test, GrabbedKeysArriveWithTheirModifiers)
{
    ASSERT_TRUE(keys.grab());
    type("XF86AudioRaiseVolume");
    type("shift+alt+XF86AudioLowerVolume");
    type("shift+XF86AudioMute");
    // Caps Lock on does not keep the keys from us.
    type("Caps_Lock");
    type("XF86AudioRaiseVolume");
    type("Caps_Lock");
    ASSERT_TRUE(waitUntil([&] { return presses.size() >= 4; }));
    EXPECT_EQ(presses,
        (QList<VolumeKeyPress> {{VolumeKey::Up, false, false}, {VolumeKey::Down, true, true},
            {VolumeKey::Mute, true, false}, {VolumeKey::Up, false, false}}));
}

TEST_F(VolumeKeyGrabX11Test, ReleasedKeysNoLongerArrive)
{
    ASSERT_TRUE(keys.grab());
    keys.release();
    EXPECT_FALSE(keys.isGrabbed());
    type("XF86AudioRaiseVolume");
    EXPECT_FALSE(waitUntil([&] { return !presses.isEmpty(); }, 300));
}

TEST_F(VolumeKeyGrabX11Test, AKeyHeldByAnotherProgramRefusesTheWholeGrabUntilItLetsGo)
{
    OtherClientGrab mediaKeys(xvfb.display(), XF86XK_AudioMute);
    ASSERT_TRUE(mediaKeys.isHeld());
    QString reason;
    EXPECT_FALSE(keys.grab(&reason));
    EXPECT_EQ(reason, "another program holds the volume keys");
    EXPECT_FALSE(keys.isGrabbed());
    // Nothing was kept from the partial attempt: another program can still take the raise key.
    EXPECT_TRUE(OtherClientGrab(xvfb.display(), XF86XK_AudioRaiseVolume).isHeld());

    mediaKeys.letGo();
    EXPECT_TRUE(keys.grab(&reason)) << reason.toStdString();
    EXPECT_TRUE(keys.isGrabbed());
}
