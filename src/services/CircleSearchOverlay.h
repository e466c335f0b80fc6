// What the circle-search controller needs of the lasso window: clear our own windows off the
// screen before it is frozen, show the lasso over the frozen picture of one screen for a new
// lasso session, and fade it away. The window layer supplies it.
#pragma once

#include "platform/ScreenCapture.h"

#include <QRectF>
#include <functional>
#include <optional>

class CircleSearchOverlay
{
public:
    virtual ~CircleSearchOverlay() = default;

    // Takes every window of ours off the screen (the answer panel, a lasso still fading, any
    // other) so that a capture shows only what lies under them; `cleared` runs once they are
    // gone. They come back when the lasso is dismissed.
    virtual void clearScreen(std::function<void()> cleared) = 0;

    // `onFinish` gets the padded box in the screen's own points (origin at its top left), or
    // nothing for a lasso too short; `onCancel` is Escape.
    virtual void show(
        const ScreenGrab &frozen, std::function<void(std::optional<QRectF>)> onFinish, std::function<void()> onCancel)
        = 0;
    // Puts back what clearScreen took away; the fade happens only when the lasso is shown.
    virtual void dismiss() = 0;
};
