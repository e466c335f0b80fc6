// A screen capture for tests: hands out a picture the test made, or refuses with a reason.
#pragma once

#include "platform/ScreenCapture.h"

class FakeScreenCapture final : public ScreenCapture
{
public:
    Result<ScreenGrab, QString> grabScreenAt(QPointF point) override
    {
        lastPoint = point;
        ++grabs;
        if (!refusal.isEmpty())
            return Result<ScreenGrab, QString>::failure(refusal);
        return Result<ScreenGrab, QString>::success(grab);
    }

    ScreenGrab grab;
    QString refusal;
    QPointF lastPoint;
    int grabs = 0;
};
