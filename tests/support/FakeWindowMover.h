// Other programs' windows as plain rectangles the test lays out; moves land unless the test
// pins a window in place.
#pragma once

#include "core/Scheduler.h"
#include "platform/WindowMover.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <unistd.h>

class FakeWindowMover final : public WindowMover
{
public:
    bool isAvailable(QString *why) override
    {
        if (!m_available && why)
            *why = QStringLiteral("Window snapping is not available: no window manager runs.");
        return m_available;
    }
    std::optional<WindowId> activeWindow() override { return m_active; }
    std::optional<WindowId> windowAt(const QPoint &point) override
    {
        for (auto it = m_stacking.rbegin(); it != m_stacking.rend(); ++it) {
            if (m_frames.value(*it).contains(point) && m_pids.value(*it) != ::getpid())
                return *it;
        }
        return std::nullopt;
    }
    std::optional<qint64> processId(WindowId window) override
    {
        if (!m_pids.contains(window))
            return std::nullopt;
        return m_pids.value(window);
    }
    std::optional<QRect> frame(WindowId window) override
    {
        if (!m_frames.contains(window))
            return std::nullopt;
        return m_frames.value(window);
    }
    void activate(WindowId window) override { m_active = window; }
    // The move lands at once; its result arrives on a later turn, as the server's would.
    void moveWindow(WindowId window, const QRect &frame, std::function<void(bool moved)> done) override
    {
        m_moves.append({window, frame});
        const bool moved = m_frames.contains(window) && !m_pinned.contains(window);
        if (moved)
            m_frames[window] = frame;
        Scheduler::shared().schedule(0, [moved, done = std::move(done)] { done(moved); });
    }

    // Adds a window on top of the others.
    void addWindow(WindowId window, const QRect &frame, qint64 pid)
    {
        m_stacking.removeAll(window);
        m_stacking.append(window);
        m_frames[window] = frame;
        m_pids[window] = pid;
    }
    void setFrame(WindowId window, const QRect &frame) { m_frames[window] = frame; }
    void setActive(std::optional<WindowId> window) { m_active = window; }
    void setAvailable(bool available) { m_available = available; }
    // Moves of this window never take effect (a window that refuses its new size).
    void pin(WindowId window) { m_pinned.insert(window); }
    const QList<std::pair<WindowId, QRect>> &moves() const { return m_moves; }

private:
    bool m_available = true;
    std::optional<WindowId> m_active;
    QList<WindowId> m_stacking;
    QMap<WindowId, QRect> m_frames;
    QMap<WindowId, qint64> m_pids;
    QSet<WindowId> m_pinned;
    QList<std::pair<WindowId, QRect>> m_moves;
};
