// Media keys through XTest reach a private X server as a press and a release; without a
// display the layer says so.
#include "platform/SyntheticKeysLinux.h"
#include "support/XvfbSession.h"

// Before Xlib, whose None macro would break GoogleTest's own None.
#include <gtest/gtest.h>

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <optional>
#include <poll.h>

namespace {

// The next key event of `type`, waiting at most five seconds for the server.
std::optional<XKeyEvent> nextKeyEvent(Display *display, int type)
{
    for (int waited = 0; waited < 5000; waited += 10) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == type)
                return event.xkey;
        }
        pollfd descriptor {ConnectionNumber(display), POLLIN, 0};
        ::poll(&descriptor, 1, 10);
    }
    return std::nullopt;
}

} // namespace

TEST(SyntheticKeys, EachMediaKeyIsPressedAndReleasedOnTheDisplay)
{
    XvfbSession session;
    ASSERT_TRUE(session.isRunning());
    const QByteArray name = session.display().toLocal8Bit();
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
        ASSERT_NE(code, 0);
        // The test's own grab receives what the keyboard would send.
        XGrabKey(display, code, AnyModifier, root, True, GrabModeAsync, GrabModeAsync);
        XSync(display, False);
        const auto sent = keys.sendMediaKey(c.key);
        ASSERT_TRUE(sent) << sent.error().toStdString();
        XEvent press;
        XEvent release;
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
    XTestSyntheticKeys keys(QStringLiteral(":9871"));
    const auto sent = keys.sendMediaKey(MediaKey::Next);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), QStringLiteral("media keys are not available on this system (no X display)"));
}
