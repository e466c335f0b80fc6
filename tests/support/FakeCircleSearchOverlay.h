// The lasso window for tests: remembers the frozen picture and lets the test end the lasso.
#pragma once

#include "services/CircleSearchOverlay.h"

class FakeCircleSearchOverlay final : public CircleSearchOverlay
{
public:
    void show(const ScreenGrab &frozen, std::function<void(std::optional<QRectF>)> onFinish,
        std::function<void()> onCancel) override
    {
        shown = true;
        ++showings;
        this->frozen = frozen;
        finish = std::move(onFinish);
        cancel = std::move(onCancel);
    }
    void dismiss() override
    {
        if (shown)
            ++dismissals;
        shown = false;
    }

    bool shown = false;
    int showings = 0;
    int dismissals = 0;
    ScreenGrab frozen;
    std::function<void(std::optional<QRectF>)> finish;
    std::function<void()> cancel;
};
