// Global hot keys: one registration per key, each key runs only its own trigger, refusals,
// and the X11 backend's grabs against a real X server.
#include "services/GlobalHotkey.h"
#include "platform/HotKeyRegistrar.h"
#include "platform/Platform.h"
#include "support/FakeHotKeyRegistrar.h"
#include "support/TestEnvironment.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QCoreApplication>
#include <cstdlib>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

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
    registrar->refuse(kSearchKey, QStringLiteral("Another program holds this shortcut."));
    QString error;
    EXPECT_FALSE(snap.apply(kSearchKey.keyCode, kSearchKey.modifiers, &error));
    EXPECT_EQ(error, QStringLiteral("Another program holds this shortcut."));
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

    XvfbSession xvfb;
    ScopedEnvironment environment;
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
        if (!c.hold.isEmpty())
            ASSERT_EQ(xvfb.run(QStringLiteral("xdotool"), c.hold), 0) << c.name;
        EXPECT_TRUE(pressUntil(QStringLiteral("ctrl+alt+s"), [&] { return snaps == before + 1; })) << c.name;
        if (!c.release.isEmpty())
            ASSERT_EQ(xvfb.run(QStringLiteral("xdotool"), c.release), 0) << c.name;
    }
    EXPECT_TRUE(pressUntil(QStringLiteral("shift+super+2"), [&] { return searches == 1; }));
    EXPECT_EQ(snaps, int(std::size(cases)));

    registrar->unregisterHotKey(HotKeyId::WindowSnap);
    ASSERT_EQ(xvfb.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+s")}), 0);
    EXPECT_FALSE(waitUntil([&] { return snaps == int(std::size(cases)) + 1; }, 300));
}

TEST_F(X11HotKeys, AKeyAnotherProgramHoldsIsRefusedInWordsAndTheOldKeyStays)
{
    ASSERT_TRUE(xvfb.isRunning());
    // Another client grabs ⌃⌥S (keycode 39 in Xvfb's map) first.
    xcb_connection_t *other = xcb_connect(xvfb.display().toLatin1().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    std::free(xcb_request_check(other,
        xcb_grab_key_checked(
            other, 0, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, 39, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));

    const std::unique_ptr<HotKeyRegistrar> registrar = HotKeyRegistrar::createSystem();
    int searches = 0;
    registrar->setHandler(HotKeyId::CircleSearch, [&] { ++searches; });
    QString error;
    ASSERT_TRUE(registrar->registerHotKey(HotKeyId::CircleSearch, kSearchKey, &error));
    EXPECT_FALSE(registrar->registerHotKey(HotKeyId::CircleSearch, kSnapKey, &error));
    EXPECT_EQ(error, QStringLiteral("Another program holds this shortcut."));
    EXPECT_TRUE(pressUntil(QStringLiteral("shift+super+2"), [&] { return searches == 1; }));
    xcb_disconnect(other);
}

} // namespace
