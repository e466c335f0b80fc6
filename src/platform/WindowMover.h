// Other programs' top-level windows, as window snapping needs them: which one is active,
// which one is under a point, whose it is, where its frame is, and moving it.
// Frames are outer frames (decorations included) in Qt's top-left, y-down global space.
#pragma once

#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class WindowMover
{
public:
    using WindowId = quint64;

    virtual ~WindowMover() = default;

    // Windows can be moved here (an X11 session with a window manager); `why` otherwise.
    virtual bool isAvailable(QString *why = nullptr) = 0;
    virtual std::optional<WindowId> activeWindow() = 0;
    // The top-most visible top-level window of another program whose frame holds `point` and
    // takes input there (windows that let the point through are passed over).
    virtual std::optional<WindowId> windowAt(const QPoint &point) = 0;
    // The process that owns the window, when it says.
    virtual std::optional<qint64> processId(WindowId window) = 0;
    virtual std::optional<QRect> frame(WindowId window) = 0;
    // Asks the window manager to give `window` the keyboard.
    virtual void activate(WindowId window) = 0;
    // Asks for `frame` and reads the result back without holding up the caller: `done` runs
    // on a later turn of the main loop with true only when the window got there.
    virtual void moveWindow(WindowId window, const QRect &frame, std::function<void(bool moved)> done) = 0;

    static std::unique_ptr<WindowMover> createSystem();
};
