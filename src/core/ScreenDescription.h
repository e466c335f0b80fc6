// What the notch needs to know of one screen, in the global bottom-left, y-up space.
// The screens layer fills it from the real screen; tests describe screens by hand.
#pragma once

#include <QRectF>
#include <QString>
#include <optional>

struct ScreenDescription
{
    QString name;
    QRectF frame;
    // The frame minus panels and docks.
    QRectF visibleFrame;
    // Height of a camera housing at the top edge; 0 on every screen that has none.
    qreal safeAreaTopInset = 0;
    // The strips left and right of a camera housing; absent on screens without one.
    std::optional<QRectF> auxiliaryTopLeftArea;
    std::optional<QRectF> auxiliaryTopRightArea;
    // Thickness of the desktop's top bar; 0 when there is none.
    qreal menuBarThickness = 0;

    bool operator==(const ScreenDescription &other) const = default;
};
