// WindowMover over EWMH: the window manager names the active window and the stacking order,
// moves windows on _NET_MOVERESIZE_WINDOW, and tells each frame's extents. The server counts
// device pixels; callers speak Qt's scaled space, converted through the screen's ratio.
#include "platform/WindowMover.h"

#include "core/Scheduler.h"
#include "core/TaskSlot.h"
#include "platform/ScreenScales.h"
#include "platform/X11Connection.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>
#include <xcb/shape.h>

namespace {

// _NET_MOVERESIZE_WINDOW flags: north-west gravity (x and y place the frame's corner),
// x, y, width and height present, sent by a pager-like tool.
constexpr quint32 kNorthWestGravity = 1;
constexpr quint32 kMoveResizeAll = (1u << 8) | (1u << 9) | (1u << 10) | (1u << 11) | (2u << 12);
// Requests on the user's behalf, as a pager sends them.
constexpr quint32 kSourcePager = 2;
// Window managers apply the request asynchronously; the frame is read back this often until
// it landed or this long has passed. A busy window manager can take well over half a second;
// a window that lands is reported at once, so only a refusal waits the whole time.
constexpr qint64 kReadBackTimeoutMs = 3000;
constexpr qint64 kReadBackStepMs = 10;
// The origin must land on the target; the size may be rounded to the window's resize
// steps (a terminal's character cells) or limited by its minimum.
constexpr int kOriginSlackPx = 2;
constexpr int kSizeSlackPx = 40;

struct Extents
{
    int left = 0, right = 0, top = 0, bottom = 0;
};

class WindowMoverX11 final : public WindowMover
{
public:
    bool isAvailable(QString *why) override
    {
        auto fail = [why](const QString &reason) {
            if (why)
                *why = reason;
            return false;
        };
        if (X11Connection::isWaylandSession())
            return fail(QStringLiteral("Window snapping is not available in a Wayland session."));
        if (!m_x.ensure())
            return fail(QStringLiteral("Window snapping is not available: no X11 display."));
        const auto check = m_x.cardinal(m_x.root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
        if (!check || !*check)
            return fail(QStringLiteral("Window snapping is not available: no window manager runs."));
        return true;
    }

    std::optional<WindowId> activeWindow() override
    {
        if (!m_x.ensure())
            return std::nullopt;
        const auto active = m_x.cardinal(m_x.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
        if (!active || !*active)
            return std::nullopt;
        return WindowId(*active);
    }

    std::optional<WindowId> windowAt(const QPoint &point) override
    {
        if (!m_x.ensure())
            return std::nullopt;
        const auto stacking = m_x.cardinals(m_x.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
        if (!stacking)
            return std::nullopt;
        const xcb_atom_t hidden = m_x.atom("_NET_WM_STATE_HIDDEN");
        const QPoint devicePoint = ScreenScales::current().toDevice(point);
        const qint64 ownPid = ::getpid();
        // Bottom to top in the list; the first hit from the top wins. Our own windows (the
        // notch's strip spans the screen's top) and windows that let the point through to
        // what lies below are passed over.
        for (auto it = stacking->rbegin(); it != stacking->rend(); ++it) {
            const auto states = m_x.cardinals(*it, "_NET_WM_STATE", XCB_ATOM_ATOM);
            if (states && std::find(states->begin(), states->end(), hidden) != states->end())
                continue;
            if (!isViewable(*it))
                continue;
            const auto client = clientGeometry(*it);
            if (!client)
                continue;
            const Extents e = extents(*it);
            if (!client->adjusted(-e.left, -e.top, e.right, e.bottom).contains(devicePoint))
                continue;
            if (processId(*it) == ownPid)
                continue;
            // The window manager's decorations take every point of the frame outside the client.
            if (client->contains(devicePoint) && !takesInput(*it, devicePoint - client->topLeft()))
                continue;
            return WindowId(*it);
        }
        return std::nullopt;
    }

    std::optional<qint64> processId(WindowId window) override
    {
        if (!m_x.ensure())
            return std::nullopt;
        const auto pid = m_x.cardinal(xcb_window_t(window), "_NET_WM_PID", XCB_ATOM_CARDINAL);
        if (!pid)
            return std::nullopt;
        return qint64(*pid);
    }

    std::optional<QRect> frame(WindowId window) override
    {
        if (!m_x.ensure())
            return std::nullopt;
        const auto device = deviceFrame(xcb_window_t(window));
        if (!device)
            return std::nullopt;
        return ScreenScales::current().fromDevice(*device);
    }

    void activate(WindowId window) override
    {
        if (!m_x.ensure())
            return;
        m_x.sendToRoot(xcb_window_t(window), "_NET_ACTIVE_WINDOW", {kSourcePager, XCB_CURRENT_TIME, 0});
    }

    void moveWindow(WindowId window, const QRect &wanted, std::function<void(bool moved)> done) override
    {
        const xcb_window_t id = xcb_window_t(window);
        if (!m_x.ensure() || wanted.isEmpty() || !clientGeometry(id)) { // gone
            Scheduler::shared().schedule(0, [done = std::move(done)] { done(false); });
            return;
        }
        const QRect target = ScreenScales::current().toDevice(wanted);
        // A maximized window ignores moves in most window managers.
        const xcb_atom_t horizontal = m_x.atom("_NET_WM_STATE_MAXIMIZED_HORZ");
        const xcb_atom_t vertical = m_x.atom("_NET_WM_STATE_MAXIMIZED_VERT");
        m_x.sendToRoot(id, "_NET_WM_STATE", {0, horizontal, vertical, 1, 0});
        const Extents e = extents(id);
        const int width = qMax(1, target.width() - e.left - e.right);
        const int height = qMax(1, target.height() - e.top - e.bottom);
        m_x.sendToRoot(id, "_NET_MOVERESIZE_WINDOW",
            {kNorthWestGravity | kMoveResizeAll, quint32(target.x()), quint32(target.y()), quint32(width),
                quint32(height)});
        m_readBacks.push_back({id, target, Scheduler::shared().nowMs() + kReadBackTimeoutMs, std::move(done)});
        if (!m_readBackTimer.isPending())
            m_readBackTimer.schedule(kReadBackStepMs, [this] { readBack(); });
    }

private:
    struct ReadBack
    {
        xcb_window_t window = 0;
        QRect target; // device pixels
        qint64 deadlineMs = 0;
        std::function<void(bool moved)> done;
    };

    // One step of every pending read-back; each reports once its window landed, went away or
    // ran out of time.
    void readBack()
    {
        const qint64 nowMs = Scheduler::shared().nowMs();
        std::vector<ReadBack> waiting;
        std::vector<std::pair<std::function<void(bool)>, bool>> results;
        for (ReadBack &pending : m_readBacks) {
            const auto now = m_x.ensure() ? deviceFrame(pending.window) : std::nullopt;
            if (now && !landed(*now, pending.target) && nowMs < pending.deadlineMs)
                waiting.push_back(std::move(pending));
            else
                results.emplace_back(std::move(pending.done), now && landed(*now, pending.target));
        }
        m_readBacks.swap(waiting);
        if (!m_readBacks.empty())
            m_readBackTimer.schedule(kReadBackStepMs, [this] { readBack(); });
        for (auto &[done, moved] : results)
            done(moved);
    }

    // The outer frame in the server's pixels.
    std::optional<QRect> deviceFrame(xcb_window_t window)
    {
        const auto client = clientGeometry(window);
        if (!client)
            return std::nullopt;
        const Extents e = extents(window);
        return client->adjusted(-e.left, -e.top, e.right, e.bottom);
    }

    static bool landed(const QRect &now, const QRect &target)
    {
        return qAbs(now.x() - target.x()) <= kOriginSlackPx && qAbs(now.y() - target.y()) <= kOriginSlackPx
            && qAbs(now.width() - target.width()) <= kSizeSlackPx
            && qAbs(now.height() - target.height()) <= kSizeSlackPx;
    }

    // Whether the window's input shape holds `local` (window coordinates). A window that sets
    // none has its whole area as its input shape, and the server says so.
    bool takesInput(xcb_window_t window, const QPoint &local)
    {
        xcb_shape_get_rectangles_reply_t *reply = xcb_shape_get_rectangles_reply(
            m_x.get(), xcb_shape_get_rectangles(m_x.get(), window, XCB_SHAPE_SK_INPUT), nullptr);
        if (!reply)
            return true; // no Shape extension: every window takes its whole area
        const xcb_rectangle_t *rects = xcb_shape_get_rectangles_rectangles(reply);
        const int count = xcb_shape_get_rectangles_rectangles_length(reply);
        bool inside = false;
        for (int i = 0; i < count && !inside; ++i)
            inside = QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height).contains(local);
        std::free(reply);
        return inside;
    }

    bool isViewable(xcb_window_t window)
    {
        xcb_get_window_attributes_reply_t *reply
            = xcb_get_window_attributes_reply(m_x.get(), xcb_get_window_attributes(m_x.get(), window), nullptr);
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return viewable;
    }

    // The client window's own area in root coordinates, frame excluded.
    std::optional<QRect> clientGeometry(xcb_window_t window)
    {
        xcb_get_geometry_reply_t *geometry
            = xcb_get_geometry_reply(m_x.get(), xcb_get_geometry(m_x.get(), window), nullptr);
        if (!geometry)
            return std::nullopt;
        const int width = geometry->width;
        const int height = geometry->height;
        std::free(geometry);
        xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
            m_x.get(), xcb_translate_coordinates(m_x.get(), window, m_x.root(), 0, 0), nullptr);
        if (!origin)
            return std::nullopt;
        const QRect rect(origin->dst_x, origin->dst_y, width, height);
        std::free(origin);
        return rect;
    }

    Extents extents(xcb_window_t window)
    {
        const auto values = m_x.cardinals(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
        if (!values || values->size() < 4)
            return {};
        return {int((*values)[0]), int((*values)[1]), int((*values)[2]), int((*values)[3])};
    }

    X11Connection m_x;
    std::vector<ReadBack> m_readBacks;
    TaskSlot m_readBackTimer;
};

} // namespace

std::unique_ptr<WindowMover> WindowMover::createSystem()
{
    return std::make_unique<WindowMoverX11>();
}
