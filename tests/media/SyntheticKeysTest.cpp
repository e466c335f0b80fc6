// Media keys through XTest reach a private X server as a press and a release; without a
// display the layer says so. Characters are found in the server's current keyboard map and
// reach a grabbing client as themselves.
#include "platform/SyntheticKeysLinux.h"
#include "support/FakeLocker.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <gtest/gtest.h>
// After gtest, whose names Xlib's macros would replace.
#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

TEST(SyntheticKeys, EachMediaKeyIsPressedAndReleasedOnTheDisplay)
{
    XvfbSession session;
    ASSERT_TRUE(session.isRunning());
    const QByteArray name = session.display().toLocal8Bit();
    // The test listens on a connection of its own, apart from the one the key sender uses. Events
    // therefore have to pass through the server to be seen here.
    Display *display = XOpenDisplay(name.constData());
    ASSERT_NE(display, nullptr);
    const Window root = DefaultRootWindow(display);
    struct Case
    {
        MediaKey key;
        KeySym symbol;
    };
    const Case cases[] = {
        {MediaKey::PlayPause, XF86XK_AudioPlay},
        {MediaKey::Next, XF86XK_AudioNext},
        {MediaKey::Previous, XF86XK_AudioPrev},
    };
    XTestSyntheticKeys keys(session.display());
    for (const Case &c : cases) {
        const KeyCode code = XKeysymToKeycode(display, c.symbol);
        // XKeysymToKeycode returns 0 when no key carries the symbol. Grabbing with 0 would mean
        // AnyKey, so the test stops before that.
        ASSERT_NE(code, 0);
        // The test's own grab receives what the keyboard would send.
        XGrabKey(display, code, AnyModifier, root, True, GrabModeAsync, GrabModeAsync);
        // X keeps no order between requests of different connections. Without this round trip the
        // key could be sent before the server knows about the grab, and the wait below would find
        // no event.
        XSync(display, False);
        const auto sent = keys.sendMediaKey(c.key);
        ASSERT_TRUE(sent) << sent.error().toStdString();
        XEvent press;
        XEvent release;
        // XIfEvent blocks until a matching event arrives and leaves the others in the queue. A key
        // that was never sent would show as a test that hangs, not as a failed comparison.
        XIfEvent(
            display, &press, [](Display *, XEvent *e, XPointer) -> Bool { return e->type == KeyPress; }, nullptr);
        XIfEvent(
            display, &release, [](Display *, XEvent *e, XPointer) -> Bool { return e->type == KeyRelease; }, nullptr);
        EXPECT_EQ(press.xkey.keycode, code);
        EXPECT_EQ(release.xkey.keycode, code);
        XUngrabKey(display, code, AnyModifier, root);
    }
    XCloseDisplay(display);
}

TEST(SyntheticKeys, WithoutAnXDisplayTheKeyIsNotAvailable)
{
    // Creating the object without a reachable display does not fail; the error only comes back
    // from sendMediaKey.
    XTestSyntheticKeys keys(QStringLiteral(":9871"));
    const auto sent = keys.sendMediaKey(MediaKey::Next);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), QStringLiteral("media keys are not available on this system (no X display)"));
}

TEST(SyntheticKeys, CharactersAreFoundInTheCurrentMapWithTheirShiftLevelAndTypedAsThemselves)
{
    XvfbSession session;
    ASSERT_TRUE(session.isRunning());
    XTestSyntheticKeys keys(session.display());
    // The last keysym follows X's rule for Unicode characters, 0x01000000 plus the code point,
    // here U+20AC. This keyboard map has no key for it.
    const std::vector<quint32> keysyms {'a', 'A', '1', '!', XK_Return, 0x10020ac};
    const auto strokes = keys.strokesFor(keysyms);
    // The answer has one place per keysym in the same order, with an empty one where no key was
    // found, so both lists can be read by the same index.
    ASSERT_EQ(strokes.size(), keysyms.size());
    ASSERT_TRUE(strokes[0] && strokes[1] && strokes[2] && strokes[3] && strokes[4]);
    EXPECT_FALSE(strokes[0]->shift);
    // Upper case uses the same key as lower case, only with shift; the digit 1 and the exclamation
    // mark form such a pair too.
    EXPECT_EQ(*strokes[1], (KeyStroke {strokes[0]->keycode, true}));
    EXPECT_FALSE(strokes[2]->shift);
    EXPECT_EQ(*strokes[3], (KeyStroke {strokes[2]->keycode, true}));
    EXPECT_FALSE(strokes[5]) << "a keysym the map lacks is not made up";

    FakeLocker locker(session.display().toLocal8Bit());
    ASSERT_TRUE(locker.grab());
    std::vector<KeyStep> steps;
    for (const auto &stroke : strokes) {
        // Leaves out the keysym without a key, as dereferencing its empty stroke would be
        // undefined. The Return key then arrives as the line feed at the end of the typed text.
        if (stroke)
            steps.push_back({*stroke, 8});
    }
    ASSERT_TRUE(keys.press(steps));
    EXPECT_TRUE(waitUntil([&] { return locker.typed() == QStringLiteral("aA1!\n"); })) << locker.typed().toStdString();
}

TEST(SyntheticKeys, CapsLockTurnsTheShiftLevelOfLettersAround)
{
    XvfbSession session;
    ASSERT_TRUE(session.isRunning());
    Display *display = XOpenDisplay(session.display().toLocal8Bit().constData());
    ASSERT_NE(display, nullptr);
    // The lock is state of the server, not of this connection, so it also affects the key sender.
    // XSync makes sure it is in place before strokesFor looks at it.
    ASSERT_TRUE(XkbLockModifiers(display, XkbUseCoreKbd, LockMask, LockMask));
    XSync(display, False);
    XTestSyntheticKeys keys(session.display());
    const auto strokes = keys.strokesFor({'a', 'A', '1'});
    ASSERT_TRUE(strokes[0] && strokes[1] && strokes[2]);
    // With Caps Lock on, the bare key gives "A" and shift gives "a", so the stroke for the small
    // letter needs shift and the capital does not.
    EXPECT_TRUE(strokes[0]->shift);
    EXPECT_FALSE(strokes[1]->shift);
    EXPECT_FALSE(strokes[2]->shift) << "digits ignore Caps Lock";

    FakeLocker locker(session.display().toLocal8Bit());
    ASSERT_TRUE(locker.grab());
    ASSERT_TRUE(keys.press({{*strokes[0], 0}, {*strokes[1], 8}, {*strokes[2], 8}}));
    EXPECT_TRUE(waitUntil([&] { return locker.typed() == QStringLiteral("aA1"); })) << locker.typed().toStdString();
    XCloseDisplay(display);
}
