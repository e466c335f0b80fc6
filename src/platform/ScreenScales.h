// Qt's global space against the X server's pixels. Qt keeps each screen's top-left corner
// where the server has it and divides the distances from there by the screen's device pixel
// ratio (QT_SCALE_FACTOR, Xft.dpi), so other programs' windows, which the server places in
// its own pixels, are converted through the screen they are on.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

struct ScreenScale
{
    // In Qt's global space.
    QRect geometry;
    qreal ratio = 1;

    QRect deviceGeometry() const;
    bool operator==(const ScreenScale &) const = default;
};

class ScreenScales
{
public:
    explicit ScreenScales(QList<ScreenScale> screens);
    // The application's screens as they are now; the primary screen first.
    static ScreenScales current();

    // A point or rectangle is converted through the screen that holds it (its centre for a
    // rectangle), else through the first screen; without screens nothing changes.
    QPoint toDevice(const QPoint &point) const;
    QRect toDevice(const QRect &rect) const;
    QRect fromDevice(const QRect &rect) const;

private:
    const ScreenScale *holding(const QPoint &point, bool device) const;

    QList<ScreenScale> m_screens;
};
