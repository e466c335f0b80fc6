// A still picture of one whole screen, taken when a circle search begins; the lasso is drawn
// over it and the circled part is cut from it. The picture stays in memory.
#pragma once

#include "core/Result.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QString>
#include <memory>

struct ScreenGrab
{
    QImage image; // in device pixels
    QRect screenGeometry; // the screen's place in Qt's global space, in points
    qreal devicePixelRatio = 1;
};

class ScreenCapture
{
public:
    virtual ~ScreenCapture() = default;

    // The screen under `point` (else the primary one); the failure says why in words.
    virtual Result<ScreenGrab, QString> grabScreenAt(QPointF point) = 0;

    static std::unique_ptr<ScreenCapture> createSystem();
};
