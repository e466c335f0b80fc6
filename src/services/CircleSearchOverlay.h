// What the circle-search controller needs of the lasso window: show it over a frozen picture
// of one screen for a new lasso session, and fade it away. The window layer supplies it.
#pragma once

#include "platform/ScreenCapture.h"

#include <QRectF>
#include <functional>
#include <optional>

class CircleSearchOverlay
{
public:
    virtual ~CircleSearchOverlay() = default;

    // `onFinish` gets the padded box in the screen's own points (origin at its top left), or
    // nothing for a lasso too short; `onCancel` is Escape.
    virtual void show(
        const ScreenGrab &frozen, std::function<void(std::optional<QRectF>)> onFinish, std::function<void()> onCancel)
        = 0;
    // Nothing happens when it is not shown.
    virtual void dismiss() = 0;
};
