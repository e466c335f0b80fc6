// The lasso window for tests: remembers the frozen picture and lets the test end the lasso.
// The screen counts as cleared at once unless the test holds it (`holdClearing`), when the
// test runs `cleared` itself.
#pragma once

#include "services/CircleSearchOverlay.h"

class FakeCircleSearchOverlay final : public CircleSearchOverlay
{
public:
    void clearScreen(std::function<void()> onCleared) override
    {
        ++clearings;
        if (holdClearing)
            cleared = std::move(onCleared);
        else
            onCleared();
    }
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
        ++restorings;
        shown = false;
    }

    bool holdClearing = false;
    std::function<void()> cleared;
    int clearings = 0;
    int restorings = 0;
    bool shown = false;
    int showings = 0;
    int dismissals = 0;
    ScreenGrab frozen;
    std::function<void(std::optional<QRectF>)> finish;
    std::function<void()> cancel;
};
