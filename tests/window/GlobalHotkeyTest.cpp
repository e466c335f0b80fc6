// Global hot keys: one registration per key, each key runs only its own trigger, refusals,
// and the X11 backend's grabs against a real X server.
#include "services/GlobalHotkey.h"
#include "core/Log.h"
#include "platform/HotKeyRegistrar.h"
#include "platform/Platform.h"
#include "support/FakeHotKeyRegistrar.h"
#include "support/KeyGrabProber.h"
#include "support/TestEnvironment.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QCoreApplication>
#include <cstdlib>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>
// Xlib's macros (None, Bool, Status) stay below every other header.
#include <X11/XKBlib.h>

namespace {

constexpr HotKey kSnapKey {1, 6144}; // ⌃⌥S
constexpr HotKey kSearchKey {19, 768}; // ⇧⌘2

class GlobalHotkeys : public ::testing::Test
{
protected:
    GlobalHotkeys()
    {
        auto fake = std::make_unique<FakeHotKeyRegistrar>();
        registrar = fake.get();
        Platform::shared().install<HotKeyRegistrar>(std::move(fake));
    }
    ~GlobalHotkeys() override { Platform::shared().clear(); }

    FakeHotKeyRegistrar *registrar = nullptr;
};

TEST_F(GlobalHotkeys, EachKeyRunsOnlyItsOwnTrigger)
{
    GlobalHotkey snap(HotKeyId::WindowSnap);
    GlobalHotkey search(HotKeyId::CircleSearch);
    int snaps = 0, searches = 0;
    snap.setOnTrigger([&] { ++snaps; });
    search.setOnTrigger([&] { ++searches; });
    ASSERT_TRUE(snap.apply(kSnapKey.keyCode, kSnapKey.modifiers));
    ASSERT_TRUE(search.apply(kSearchKey.keyCode, kSearchKey.modifiers));
    registrar->press(kSnapKey);
    registrar->press(kSnapKey);
    registrar->press(kSearchKey);
    EXPECT_EQ(snaps, 2);
    EXPECT_EQ(searches, 1);
}

TEST_F(GlobalHotkeys, ApplyingAgainReplacesTheRegistrationAndAKeyWithoutTriggerDoesNothing)
{
    GlobalHotkey snap(HotKeyId::WindowSnap);
    ASSERT_TRUE(snap.apply(kSnapKey.keyCode, kSnapKey.modifiers));
    ASSERT_TRUE(snap.apply(kSearchKey.keyCode, kSearchKey.modifiers));
    EXPECT_EQ(registrar->registered(HotKeyId::WindowSnap), kSearchKey);
    EXPECT_FALSE(registrar->press(kSnapKey));
    EXPECT_TRUE(registrar->press(kSearchKey)); // no trigger set: nothing runs, nothing breaks
}

TEST_F(GlobalHotkeys, ARefusedKeyIsReportedAndLeavesNothingRegistered)
{
    GlobalHotkey snap(HotKeyId::WindowSnap);
    ASSERT_TRUE(snap.apply(kSnapKey.keyCode, kSnapKey.modifiers));
    registrar->refuse(kSearchKey, QStringLiteral("Another program holds this shortcut."), 10);
    QStringList lines;
    Log::setSink([&](Log::Level, const QString &line) { lines << line; });
    QString error;
    EXPECT_FALSE(snap.apply(kSearchKey.keyCode, kSearchKey.modifiers, &error));
    Log::setSink({});
    EXPECT_EQ(error, QStringLiteral("Another program holds this shortcut."));
    // One line, the X error where the status code goes.
    EXPECT_EQ(lines, QStringList {QStringLiteral("Quillbeam: RegisterEventHotKey failed (10)")});
    EXPECT_FALSE(snap.isRegistered());
    EXPECT_EQ(registrar->registered(HotKeyId::WindowSnap), std::nullopt) << "the previous key is not restored";

    snap.unregister();
    ASSERT_TRUE(snap.apply(kSnapKey.keyCode, kSnapKey.modifiers));
    snap.unregister();
    EXPECT_EQ(registrar->registered(HotKeyId::WindowSnap), std::nullopt);
}

TEST(GlobalHotkeyModifiers, CarbonMasksKeepOnlyTheFourModifiers)
{
    EXPECT_EQ(GlobalHotkey::carbonModifiers(Qt::MetaModifier | Qt::ShiftModifier), 768u);
    EXPECT_EQ(GlobalHotkey::carbonModifiers(Qt::ControlModifier | Qt::AltModifier), 6144u);
    EXPECT_EQ(GlobalHotkey::carbonModifiers(Qt::KeypadModifier), 0u);
}

// The X11 backend on a private X server, pressed with xdotool.
class X11HotKeys : public ::testing::Test
{
protected:
    X11HotKeys()
    {
        environment.set("DISPLAY", xvfb.display().toLatin1());
        environment.unset("WAYLAND_DISPLAY");
    }

    bool pressUntil(const QString &keys, const std::function<bool()> &seen)
    {
        if (xvfb.run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}) != 0)
            return false;
        return waitUntil(seen, 15000);
    }

    // Presses and releases ⌃⌥ and the key with this keycode through XTest, whatever layout
    // group is active (xdotool would pick a group of its own for a character).
    bool pressKeycodeWithControlAlt(xcb_keycode_t keycode)
    {
        xcb_connection_t *c = xcb_connect(xvfb.display().toLatin1().constData(), nullptr);
        bool sent = !xcb_connection_has_error(c);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const xcb_keycode_t control = 37, alt = 64; // Control_L and Alt_L in Xvfb's map
        const std::pair<quint8, xcb_keycode_t> steps[] {{XCB_KEY_PRESS, control}, {XCB_KEY_PRESS, alt},
            {XCB_KEY_PRESS, keycode}, {XCB_KEY_RELEASE, keycode}, {XCB_KEY_RELEASE, alt}, {XCB_KEY_RELEASE, control}};
        for (const auto &[type, code] : steps) {
            xcb_generic_error_t *error
                = xcb_request_check(c, xcb_test_fake_input_checked(c, type, code, XCB_CURRENT_TIME, root, 0, 0, 0));
            sent = sent && !error;
            std::free(error);
        }
        xcb_disconnect(c);
        return sent;
    }

    bool setLayout(const QStringList &arguments) { return xvfb.run(QStringLiteral("setxkbmap"), arguments) == 0; }

    XvfbSession xvfb;
    ScopedEnvironment environment;
};

// Another client holding ⌃⌥ on `keycode`, until it disconnects.
class OtherGrab
{
public:
    OtherGrab(const QString &display, xcb_keycode_t keycode)
        : m_c(xcb_connect(display.toLatin1().constData(), nullptr))
    {
        if (xcb_connection_has_error(m_c))
            return;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        xcb_generic_error_t *error = xcb_request_check(m_c,
            xcb_grab_key_checked(m_c, 0, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, keycode, XCB_GRAB_MODE_ASYNC,
                XCB_GRAB_MODE_ASYNC));
        m_held = !error;
        std::free(error);
    }
    ~OtherGrab() { xcb_disconnect(m_c); }
    bool isHeld() const { return m_held; }
    // Lets go, and returns once the server has taken that in.
    void release(xcb_keycode_t keycode)
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        std::free(
            xcb_request_check(m_c, xcb_ungrab_key_checked(m_c, keycode, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1)));
        m_held = false;
    }

private:
    xcb_connection_t *m_c;
    bool m_held = false;
};

TEST_F(X11HotKeys, AGrabbedKeyFiresWithAndWithoutTheLockKeysOrAHeldButton)
{
    ASSERT_TRUE(xvfb.isRunning());
    const std::unique_ptr<HotKeyRegistrar> registrar = HotKeyRegistrar::createSystem();
    int snaps = 0, searches = 0;
    registrar->setHandler(HotKeyId::WindowSnap, [&] { ++snaps; });
    registrar->setHandler(HotKeyId::CircleSearch, [&] { ++searches; });
    QString error;
    ASSERT_TRUE(registrar->registerHotKey(HotKeyId::WindowSnap, kSnapKey, &error)) << error.toStdString();
    ASSERT_TRUE(registrar->registerHotKey(HotKeyId::CircleSearch, kSearchKey, &error)) << error.toStdString();

    // What is held or locked while the key is pressed, and how it is let go again.
    struct Case
    {
        const char *name;
        QStringList hold;
        QStringList release;
    };
    const Case cases[] {
        {"nothing", {}, {}},
        {"Caps Lock on", {QStringLiteral("key"), QStringLiteral("Caps_Lock")},
            {QStringLiteral("key"), QStringLiteral("Caps_Lock")}},
        {"Num Lock on", {QStringLiteral("key"), QStringLiteral("Num_Lock")},
            {QStringLiteral("key"), QStringLiteral("Num_Lock")}},
        {"a mouse button held", {QStringLiteral("mousedown"), QStringLiteral("1")},
            {QStringLiteral("mouseup"), QStringLiteral("1")}},
    };
    for (const Case &c : cases) {
        const int before = snaps;
        if (!c.hold.isEmpty()) {
            ASSERT_EQ(xvfb.run(QStringLiteral("xdotool"), c.hold), 0) << c.name;
        }
        EXPECT_TRUE(pressUntil(QStringLiteral("ctrl+alt+s"), [&] { return snaps == before + 1; })) << c.name;
        if (!c.release.isEmpty()) {
            ASSERT_EQ(xvfb.run(QStringLiteral("xdotool"), c.release), 0) << c.name;
        }
    }
    EXPECT_TRUE(pressUntil(QStringLiteral("shift+super+2"), [&] { return searches == 1; }));
    EXPECT_EQ(snaps, int(std::size(cases)));

    registrar->unregisterHotKey(HotKeyId::WindowSnap);
    ASSERT_EQ(xvfb.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+s")}), 0);
    EXPECT_FALSE(waitUntil([&] { return snaps == int(std::size(cases)) + 1; }, 300));
}

TEST_F(X11HotKeys, AGrabbedKeyFiresWhileTheSecondLayoutGroupIsLocked)
{
    ASSERT_TRUE(xvfb.isRunning());
    ASSERT_TRUE(setLayout({QStringLiteral("-layout"), QStringLiteral("us,de")}));
    const std::unique_ptr<HotKeyRegistrar> registrar = HotKeyRegistrar::createSystem();
    int snaps = 0;
    registrar->setHandler(HotKeyId::WindowSnap, [&] { ++snaps; });
    QString error;
    ASSERT_TRUE(registrar->registerHotKey(HotKeyId::WindowSnap, kSnapKey, &error)) << error.toStdString();

    // Group 2 (German) locked from a connection of the test's own, and seen locked.
    Display *display = XOpenDisplay(xvfb.display().toLatin1().constData());
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(XkbLockGroup(display, XkbUseCoreKbd, 1));
    XSync(display, False);
    const auto lockedGroup = [&] {
        XkbStateRec state {};
        XkbGetState(display, XkbUseCoreKbd, &state);
        return int(state.locked_group);
    };
    ASSERT_TRUE(waitUntil([&] { return lockedGroup() == 1; }, 15000));

    ASSERT_TRUE(pressKeycodeWithControlAlt(39)); // S in both groups
    EXPECT_TRUE(waitUntil([&] { return snaps == 1; }, 15000));
    EXPECT_EQ(lockedGroup(), 1) << "the press ran in the second group";
    XCloseDisplay(display);
}

TEST_F(X11HotKeys, AKeyAnotherProgramHoldsInOneLayoutIsLostThereAndWorksAgainInTheLayoutThatFreesIt)
{
    ASSERT_TRUE(xvfb.isRunning());
    // Dvorak types S on keycode 47 (the US ; key), where another program holds ⌃⌥.
    constexpr xcb_keycode_t kUsS = 39, kDvorakS = 47;
    OtherGrab other(xvfb.display(), kDvorakS);
    ASSERT_TRUE(other.isHeld());
    const std::unique_ptr<HotKeyRegistrar> registrar = HotKeyRegistrar::createSystem();
    int snaps = 0;
    registrar->setHandler(HotKeyId::WindowSnap, [&] { ++snaps; });
    QString error;
    ASSERT_TRUE(registrar->registerHotKey(HotKeyId::WindowSnap, kSnapKey, &error)) << error.toStdString();

    // Each switch is taken in before the next press: looking a key up reads the new map.
    const auto switchTo = [&](const QStringList &layout, xcb_keycode_t sKey) {
        const bool switched = setLayout(layout);
        const std::optional<HotKeyCodes::RecordedKey> s = registrar->recordedKey(sKey);
        return switched && s && s->code == kSnapKey.keyCode;
    };
    const QStringList dvorak {QStringLiteral("us"), QStringLiteral("-variant"), QStringLiteral("dvorak")};
    ASSERT_TRUE(switchTo(dvorak, kDvorakS));
    ASSERT_TRUE(pressKeycodeWithControlAlt(kDvorakS));
    EXPECT_FALSE(waitUntil([&] { return snaps > 0; }, 300)) << "the other program has the key";

    ASSERT_TRUE(switchTo({QStringLiteral("us")}, kUsS));
    ASSERT_TRUE(pressKeycodeWithControlAlt(kUsS));
    EXPECT_TRUE(waitUntil([&] { return snaps == 1; }, 15000)) << "the old layout gives the key back";

    // Once the other program lets go, the layout that lost the key has it as well.
    other.release(kDvorakS);
    ASSERT_TRUE(switchTo(dvorak, kDvorakS));
    ASSERT_TRUE(pressKeycodeWithControlAlt(kDvorakS));
    EXPECT_TRUE(waitUntil([&] { return snaps == 2; }, 15000));
}

// A keyboard-map notice with nothing changed (X sends one when input switches to another
// keyboard, xdotool's included) must leave the grabs as they are: a key pressed while they
// were let go and taken again went to the focused window instead.
TEST_F(X11HotKeys, AnUnchangedKeyboardMapNeverLetsTheGrabGo)
{
    ASSERT_TRUE(xvfb.isRunning());
    constexpr xcb_keycode_t kUsS = 39;
    const std::unique_ptr<HotKeyRegistrar> registrar = HotKeyRegistrar::createSystem();
    int snaps = 0;
    registrar->setHandler(HotKeyId::WindowSnap, [&] { ++snaps; });
    QString error;
    ASSERT_TRUE(registrar->registerHotKey(HotKeyId::WindowSnap, kSnapKey, &error)) << error.toStdString();

    // Another client tries to take ⌃⌥S over and over; it can only while the grab is let go.
    KeyGrabProber other(xvfb.display(), kUsS, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);

    // The map of S written back as it is, each notice taken in before the next.
    xcb_connection_t *c = xcb_connect(xvfb.display().toLatin1().constData(), nullptr);
    xcb_get_keyboard_mapping_reply_t *map
        = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, kUsS, 1), nullptr);
    ASSERT_NE(map, nullptr);
    for (int round = 0; round < 40; ++round) {
        std::free(xcb_request_check(c,
            xcb_change_keyboard_mapping_checked(
                c, 1, kUsS, map->keysyms_per_keycode, xcb_get_keyboard_mapping_keysyms(map))));
        const std::optional<HotKeyCodes::RecordedKey> s = registrar->recordedKey(kUsS);
        ASSERT_TRUE(s && s->code == kSnapKey.keyCode);
    }
    std::free(map);
    xcb_disconnect(c);

    EXPECT_EQ(other.stop(), 0) << "another program took the key while the grab was let go";
    ASSERT_TRUE(pressKeycodeWithControlAlt(kUsS));
    EXPECT_TRUE(waitUntil([&] { return snaps == 1; }, 15000));
}

TEST_F(X11HotKeys, AKeyAnotherProgramHoldsIsRefusedInWordsAndTheOldKeyStays)
{
    ASSERT_TRUE(xvfb.isRunning());
    // Another client grabs ⌃⌥S (keycode 39 in Xvfb's map) first.
    const OtherGrab other(xvfb.display(), 39);
    ASSERT_TRUE(other.isHeld());

    const std::unique_ptr<HotKeyRegistrar> registrar = HotKeyRegistrar::createSystem();
    int searches = 0;
    registrar->setHandler(HotKeyId::CircleSearch, [&] { ++searches; });
    QString error;
    ASSERT_TRUE(registrar->registerHotKey(HotKeyId::CircleSearch, kSearchKey, &error));
    int xError = 0;
    EXPECT_FALSE(registrar->registerHotKey(HotKeyId::CircleSearch, kSnapKey, &error, &xError));
    EXPECT_EQ(error, QStringLiteral("Another program holds this shortcut."));
    EXPECT_EQ(xError, 10) << "BadAccess";
    EXPECT_TRUE(pressUntil(QStringLiteral("shift+super+2"), [&] { return searches == 1; }));
}

} // namespace
