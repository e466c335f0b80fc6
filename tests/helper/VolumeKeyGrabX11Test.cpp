// The X11 volume-key grab against a private X server, driven with xdotool.
#include "platform/VolumeKeyGrabX11.h"

#include "support/KeyGrabProber.h"
#include "support/TestEnvironment.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <X11/XF86keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>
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

// A request answered by the display's server: everything it was sent before is handled and
// the events that caused are written out.
bool roundTrip(const QString &display)
{
    xcb_connection_t *connection = xcb_connect(display.toUtf8().constData(), nullptr);
    xcb_get_input_focus_reply_t *reply
        = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const bool answered = reply != nullptr;
    free(reply);
    xcb_disconnect(connection);
    return answered;
}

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

// X sends a keyboard-map notice with the same map whenever input switches to another keyboard;
// the keys must stay grabbed through it, or a press meanwhile reaches the focused window.
TEST_F(VolumeKeyGrabX11Test, AnUnchangedKeyboardMapNeverLetsTheKeysGo)
{
    ASSERT_TRUE(keys.grab());
    xcb_connection_t *c = xcb_connect(xvfb.display().toUtf8().constData(), nullptr);
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(c);
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, XF86XK_AudioMute);
    ASSERT_TRUE(codes && codes[0] != XCB_NO_SYMBOL);
    const xcb_keycode_t mute = codes[0];
    free(codes);
    xcb_key_symbols_free(symbols);

    // Another client tries to take the mute key over and over; it can only while we let it go.
    KeyGrabProber other(xvfb.display(), mute, 0);

    // The mute key's map written back as it is, 40 times; then all the notices are taken in.
    xcb_get_keyboard_mapping_reply_t *map
        = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, mute, 1), nullptr);
    ASSERT_NE(map, nullptr);
    for (int round = 0; round < 40; ++round) {
        free(xcb_request_check(c,
            xcb_change_keyboard_mapping_checked(
                c, 1, mute, map->keysyms_per_keycode, xcb_get_keyboard_mapping_keysyms(map))));
    }
    free(map);
    xcb_disconnect(c);
    ASSERT_TRUE(roundTrip(xvfb.display()));
    ASSERT_TRUE(keys.isTrusted()); // drains what the server sent on the next turn
    QCoreApplication::processEvents();

    EXPECT_EQ(other.stop(), 0) << "another program took the key while the grab was let go";
    EXPECT_TRUE(keys.isGrabbed());
    type("XF86AudioMute");
    EXPECT_TRUE(waitUntil([&] { return !presses.isEmpty(); }));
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

namespace {

// An X authority file as xauth writes it: per entry the family, then the address, display
// number, protocol name and cookie, each after a big-endian 16-bit length.
struct AuthorityEntry
{
    quint16 family;
    QByteArray address;
    QByteArray number;
    QByteArray cookie;
};

constexpr quint16 kFamilyLocal = 256;
constexpr quint16 kFamilyWild = 65535;

QString writeAuthority(const QString &path, const QList<AuthorityEntry> &entries)
{
    QByteArray bytes;
    auto counted = [&bytes](const QByteArray &field) {
        bytes.append(char(field.size() >> 8)).append(char(field.size() & 0xff)).append(field);
    };
    for (const AuthorityEntry &entry : entries) {
        bytes.append(char(entry.family >> 8)).append(char(entry.family & 0xff));
        counted(entry.address);
        counted(entry.number);
        counted("MIT-MAGIC-COOKIE-1");
        counted(entry.cookie);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

QByteArray hostName()
{
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

const QByteArray kCookie = QByteArray::fromHex("00112233445566778899aabbccddeeff");

// The helper started by the service manager: no DISPLAY, no XAUTHORITY, no ~/.Xauthority.
class ProgramDisplayTest : public ::testing::Test
{
protected:
    ProgramDisplayTest()
    {
        environment.unset("DISPLAY");
        environment.unset("XAUTHORITY");
        environment.unset("WAYLAND_DISPLAY");
        environment.unset("XDG_SESSION_TYPE");
        environment.set("HOME", QFile::encodeName(files.path()));
    }

    QString file(const QString &name) const { return files.filePath(name); }

    QTemporaryDir files;
    ScopedEnvironment environment;
};

// An X server that lets in only clients with its cookie, as a desktop's display manager starts it.
class LockedDisplayTest : public ProgramDisplayTest
{
protected:
    const QString serverAuthority = writeAuthority(file("server"), {{kFamilyWild, "", "", kCookie}});
    XvfbSession xvfb {{640, 480}, {QStringLiteral("-auth"), serverAuthority}};
};

} // namespace

TEST_F(LockedDisplayTest, WithoutADisplayOfItsOwnItUsesTheProgramsDisplayAndAuthority)
{
    ASSERT_TRUE(xvfb.isRunning());
    const QByteArray number = xvfb.display().mid(1).toLatin1();
    struct Case
    {
        const char *name;
        QList<AuthorityEntry> entries;
        bool trusted;
    };
    const Case cases[] = {
        {"this host and display", {{kFamilyLocal, hostName(), number, kCookie}}, true},
        {"any host and display", {{kFamilyWild, "", "", kCookie}}, true},
        {"another display first",
            {{kFamilyLocal, hostName(), number + "1", "x"}, {kFamilyLocal, hostName(), number, kCookie}}, true},
        {"another host's entry only", {{kFamilyLocal, "elsewhere", number, kCookie}}, false},
        {"a wrong cookie", {{kFamilyLocal, hostName(), number, QByteArray(16, 'x')}}, false},
    };
    for (const Case &c : cases) {
        VolumeKeyGrabX11 keys;
        keys.setProgramSession({xvfb.display(), writeAuthority(file(c.name), c.entries), false});
        EXPECT_EQ(keys.isTrusted(), c.trusted) << c.name;
    }

    // Before the program is known there is no display; in a Wayland session no grab is tried.
    VolumeKeyGrabX11 keys;
    QString reason;
    EXPECT_FALSE(keys.isTrusted());
    EXPECT_FALSE(keys.grab(&reason));
    EXPECT_EQ(reason, "no X11 display is reachable");
    keys.setProgramSession({xvfb.display(), serverAuthority, true});
    EXPECT_FALSE(keys.isTrusted());
    EXPECT_FALSE(keys.grab(&reason));
    EXPECT_TRUE(reason.contains("Wayland")) << reason.toStdString();

    // On the program's display the keys are ours.
    keys.setProgramSession({xvfb.display(), serverAuthority, false});
    ASSERT_TRUE(keys.grab(&reason)) << reason.toStdString();
    QList<VolumeKeyPress> presses;
    QObject::connect(&keys, &VolumeKeyGrab::pressed, [&](const VolumeKeyPress &press) { presses << press; });
    environment.set("XAUTHORITY", QFile::encodeName(serverAuthority)); // for xdotool
    ASSERT_EQ(xvfb.run("xdotool", {"key", "XF86AudioMute"}), 0);
    ASSERT_TRUE(waitUntil([&] { return !presses.isEmpty(); }));
    EXPECT_EQ(presses.first().key, VolumeKey::Mute);
}

TEST_F(ProgramDisplayTest, TheKeysFollowTheProgramToAnotherDisplayUnlessTheHelperHasItsOwn)
{
    XvfbSession first {{640, 480}};
    XvfbSession second {{640, 480}};
    ASSERT_TRUE(first.isRunning() && second.isRunning());
    QList<VolumeKeyPress> presses;
    auto press = [&](const XvfbSession &on, const QString &key = QStringLiteral("XF86AudioRaiseVolume")) {
        presses.clear();
        EXPECT_EQ(on.run("xdotool", {"key", key}), 0);
    };
    VolumeKeyGrabX11 keys;
    QObject::connect(&keys, &VolumeKeyGrab::pressed, [&](const VolumeKeyPress &press) { presses << press; });

    // No authority named: the default look-up, as the program itself would do.
    keys.setProgramSession({first.display(), QString(), false});
    ASSERT_TRUE(keys.grab());
    press(first);
    EXPECT_TRUE(waitUntil([&] { return presses.size() == 1; }));

    // The program started again on another display: the grab on the old one is gone.
    keys.setProgramSession({second.display(), QString(), false});
    EXPECT_FALSE(keys.isGrabbed());
    ASSERT_TRUE(keys.grab());
    press(second);
    EXPECT_TRUE(waitUntil([&] { return presses.size() == 1; }));
    // A lower-volume press on the old display, then a raise on the new one. Two servers keep
    // no order between them: once the raise arrived, a round trip to the old one makes sure it
    // handled the lower and sent out what it sends, and the grabber then reads what it has.
    press(first, QStringLiteral("XF86AudioLowerVolume"));
    EXPECT_EQ(second.run("xdotool", {"key", "XF86AudioRaiseVolume"}), 0);
    ASSERT_TRUE(waitUntil([&] { return !presses.isEmpty(); }));
    ASSERT_TRUE(roundTrip(first.display()));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(presses, QList<VolumeKeyPress> {VolumeKeyPress {VolumeKey::Up}});

    // A DISPLAY of its own wins over the program's.
    environment.set("DISPLAY", first.display().toUtf8());
    VolumeKeyGrabX11 own;
    QObject::connect(&own, &VolumeKeyGrab::pressed, [&](const VolumeKeyPress &press) { presses << press; });
    own.setProgramSession({second.display(), QString(), false});
    keys.release();
    ASSERT_TRUE(own.grab());
    press(first);
    EXPECT_TRUE(waitUntil([&] { return presses.size() == 1; }));
}
