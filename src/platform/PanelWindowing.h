// What the notch panel needs of the window system beyond Qt: a window that stays above the
// others on every desktop out of the taskbar, an input region so clicks elsewhere reach the
// windows below, and, where no compositor blends translucent windows, a visible region cut
// to the notch so the rest of the strip does not show as black. Compositors come and go while
// the program runs, so whether one runs is watched, not only asked.
#pragma once

#include <QObject>
#include <QRegion>
#include <memory>
#include <optional>

class QWindow;

class PanelWindowing : public QObject
{
    Q_OBJECT

public:
    ~PanelWindowing() override = default;

    // Where the window stays: above the others (the notch), or below them on the desktop
    // (the desktop widgets).
    enum class Level { AboveOthers, BelowOthers };

    // Above (or below) other windows, on every desktop, out of the taskbar and pager. Call
    // once the window is shown (the window manager takes these as requests then).
    virtual void preparePanel(QWindow &window, Level level = Level::AboveOthers) = 0;
    // A compositing manager blends translucent windows with what lies beneath. The first call
    // also starts watching, so compositorChanged tells every later start or stop.
    virtual bool compositorRunning() = 0;
    // Only points in `region` (window coordinates, device-independent) take the pointer.
    virtual void setInputRegion(QWindow &window, const QRegion &region) = 0;
    // Only `region` of the window is drawn; nothing means the whole window.
    virtual void setVisibleRegion(QWindow &window, const std::optional<QRegion> &region) = 0;
    // Whether a compositor has taken the window over (draws it from now on, blending its clear
    // pixels): a compositor announces itself before it does. True where that cannot be told.
    virtual bool isComposited(QWindow &window) = 0;

    // Whether another client destroyed the window's native window while Qt still counts the
    // window as shown (Qt is not told, and cannot show it again). False where that cannot be told.
    virtual bool isNativeWindowGone(QWindow &window)
    {
        Q_UNUSED(window);
        return false;
    }

    // Whether the window's native window is not mapped though Qt counts the window as shown
    // (another client unmapped it; Qt may not have heard yet). False where that cannot be told.
    virtual bool isNativeWindowWithdrawn(QWindow &window)
    {
        Q_UNUSED(window);
        return false;
    }

    // Whether the window system itself has the window's native window on screen (mapped and
    // viewable), asked of it rather than taken from what Qt last heard. True where that cannot
    // be asked.
    virtual bool isNativeWindowViewable(QWindow &window)
    {
        Q_UNUSED(window);
        return true;
    }

    static std::unique_ptr<PanelWindowing> createSystem();

Q_SIGNALS:
    void compositorChanged(bool running);
};
