// Moving another program's window on a private X server with openbox: the answer comes on a
// later turn of the loop, true only when the window really got there.
#include "platform/WindowMover.h"
#include "support/TestEnvironment.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace {

class X11WindowMoves : public ::testing::Test
{
protected:
    X11WindowMoves()
    {
        environment.set("DISPLAY", xvfb.display().toLatin1());
        environment.unset("WAYLAND_DISPLAY");
        m_connection = xcb_connect(xvfb.display().toLatin1().constData(), nullptr);
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    }
    ~X11WindowMoves() override { xcb_disconnect(m_connection); }

    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, quint16(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    // A top-level window the window manager frames; one that keeps its size when `fixedSize`.
    std::optional<xcb_window_t> openWindow(const QRect &rect, bool fixedSize)
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        const quint32 background = 0xffffff;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_screen->root, qint16(rect.x()),
            qint16(rect.y()), quint16(rect.width()), quint16(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            m_screen->root_visual, XCB_CW_BACK_PIXEL, &background);
        if (fixedSize) {
            // WM_NORMAL_HINTS: the same minimum and maximum size.
            constexpr quint32 kMinSize = 16, kMaxSize = 32;
            quint32 hints[18] = {};
            hints[0] = kMinSize | kMaxSize;
            hints[5] = hints[7] = quint32(rect.width());
            hints[6] = hints[8] = quint32(rect.height());
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        }
        // Managed once it has frame extents. Openbox may say it runs a moment before it takes
        // map requests, so the request is repeated until it did.
        const xcb_atom_t extents = atom("_NET_FRAME_EXTENTS");
        const bool managed = waitUntil(
            [&] {
                xcb_map_window(m_connection, window);
                xcb_flush(m_connection);
                xcb_get_property_reply_t *reply = xcb_get_property_reply(
                    m_connection, xcb_get_property(m_connection, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
                const bool found = reply && xcb_get_property_value_length(reply) == 16;
                std::free(reply);
                return found;
            },
            15000);
        return managed ? std::optional(window) : std::nullopt;
    }

    XvfbSession xvfb;
    ScopedEnvironment environment;
    xcb_connection_t *m_connection = nullptr;
    xcb_screen_t *m_screen = nullptr;
};

TEST_F(X11WindowMoves, AMoveIsAnsweredLaterAndTrueOnlyWhenTheWindowGotThere)
{
    ASSERT_TRUE(xvfb.isRunning());
    ASSERT_TRUE(xvfb.startWindowManager());
    const std::unique_ptr<WindowMover> mover = WindowMover::createSystem();
    ASSERT_TRUE(mover->isAvailable());
    enum class Window { resizable, fixedSize, gone };
    const struct
    {
        Window window;
        QRect target;
        bool moved;
    } cases[] = {
        {Window::resizable, QRect(0, 0, 720, 450), true},
        {Window::fixedSize, QRect(0, 0, 720, 900), false}, // it moves but keeps its size
        {Window::gone, QRect(0, 0, 720, 450), false},
    };
    for (const auto &c : cases) {
        const std::optional<xcb_window_t> window = openWindow(QRect(300, 300, 200, 100), c.window == Window::fixedSize);
        ASSERT_TRUE(window);
        if (c.window == Window::gone) {
            xcb_destroy_window(m_connection, *window);
            // A round trip: the server has destroyed it before the move is asked for.
            std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        }
        std::optional<bool> answer;
        mover->moveWindow(*window, c.target, [&answer](bool moved) { answer = moved; });
        EXPECT_FALSE(answer) << "the caller is not held up until the window manager acted";
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 15000));
        EXPECT_EQ(*answer, c.moved) << int(c.window);
        if (c.moved) {
            const std::optional<QRect> frame = mover->frame(*window);
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->topLeft(), c.target.topLeft());
        }
    }
}

TEST_F(X11WindowMoves, TheWindowAtAPointIsTheTopMostOneOfAnotherProgramThatTakesThePointerThere)
{
    ASSERT_TRUE(xvfb.isRunning());
    ASSERT_TRUE(xvfb.startWindowManager());
    const std::unique_ptr<WindowMover> mover = WindowMover::createSystem();
    ASSERT_TRUE(mover->isAvailable());
    // Mapped in this order, so each lies above the one before.
    const std::optional<xcb_window_t> below = openWindow(QRect(0, 0, 600, 400), false);
    const std::optional<xcb_window_t> passThrough = openWindow(QRect(0, 0, 200, 100), false);
    const std::optional<xcb_window_t> ours = openWindow(QRect(0, 0, 200, 100), false);
    ASSERT_TRUE(below && passThrough && ours);
    // One lets the pointer through everywhere (as the notch's strip does beside the notch);
    // one says it is this process's.
    xcb_shape_rectangles(
        m_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, *passThrough, 0, 0, 0, nullptr);
    const quint32 pid = quint32(::getpid());
    xcb_change_property(
        m_connection, XCB_PROP_MODE_REPLACE, *ours, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_flush(m_connection);
    const struct
    {
        xcb_window_t window;
        QRect frame;
    } layout[] = {{*below, QRect(100, 100, 600, 400)}, {*passThrough, QRect(150, 200, 200, 100)},
        {*ours, QRect(400, 200, 200, 100)}};
    for (const auto &place : layout) {
        std::optional<bool> moved;
        mover->moveWindow(place.window, place.frame, [&moved](bool done) { moved = done; });
        ASSERT_TRUE(waitUntil([&] { return moved.has_value(); }, 15000));
        ASSERT_TRUE(*moved);
    }
    const std::optional<QRect> passFrame = mover->frame(*passThrough);
    ASSERT_TRUE(passFrame);

    const struct
    {
        QPoint point;
        std::optional<xcb_window_t> hit;
    } cases[] = {
        {{250, 280}, *below}, // the pass-through window's client area
        {{500, 280}, *below}, // this process's window
        {{passFrame->center().x(), passFrame->top() + 2}, *passThrough}, // its title bar takes the press
        {{110, 480}, *below}, {{800, 600}, std::nullopt}, // the desktop
    };
    for (const auto &c : cases) {
        const std::optional<WindowMover::WindowId> hit = mover->windowAt(c.point);
        EXPECT_EQ(hit, c.hit ? std::optional<WindowMover::WindowId>(*c.hit) : std::nullopt)
            << c.point.x() << "," << c.point.y();
    }
}

} // namespace
