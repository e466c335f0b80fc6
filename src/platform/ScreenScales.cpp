/*
 * Converts positions between two spaces that share each screen's top-left corner, by scaling the
 * distance from that corner. A lookup picks one screen, and its ratio, or the inverse on the way
 * back, is applied to the whole point or rectangle. The list is a snapshot, so a changed screen
 * needs a new object.
 */
#include "platform/ScreenScales.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace {

int scaled(int value, int origin, qreal factor)
{
    return origin + int(std::lround((value - origin) * factor));
}

// Edges, not sizes, are scaled, so neighbouring rectangles stay neighbours.
QRect scaled(const QRect &rect, const QPoint &origin, qreal factor)
{
    // At factor 1.5 from origin 0, the spans 0 to 1 and 1 to 2 become 0 to 2 and 2 to 3; rounded
    // widths of 2 each would overlap.
    const int left = scaled(rect.x(), origin.x(), factor);
    const int top = scaled(rect.y(), origin.y(), factor);
    return QRect(left, top, scaled(rect.x() + rect.width(), origin.x(), factor) - left,
        scaled(rect.y() + rect.height(), origin.y(), factor) - top);
}

} // namespace

QRect ScreenScale::deviceGeometry() const
{
    return QRect(geometry.topLeft(),
        QSize(int(std::lround(geometry.width() * ratio)), int(std::lround(geometry.height() * ratio))));
}

ScreenScales::ScreenScales(QList<ScreenScale> screens)
    : m_screens(std::move(screens))
{
}

ScreenScales ScreenScales::current()
{
    QList<ScreenScale> screens;
    if (!qGuiApp)
        return ScreenScales(screens);
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        screens.append({primary->geometry(), primary->devicePixelRatio()});
    // The primary screen is already in front, where holding() looks for its fallback.
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen != primary)
            screens.append({screen->geometry(), screen->devicePixelRatio()});
    }
    return ScreenScales(screens);
}

// Points can fall between screens: one 1920 pixels wide at ratio 2 spans 0 to 959 in Qt's space,
// so 1000 matches nothing if the next starts at 1920.
const ScreenScale *ScreenScales::holding(const QPoint &point, bool device) const
{
    for (const ScreenScale &screen : m_screens) {
        if ((device ? screen.deviceGeometry() : screen.geometry).contains(point))
            return &screen;
    }
    return m_screens.isEmpty() ? nullptr : &m_screens.front();
}

QPoint ScreenScales::toDevice(const QPoint &point) const
{
    const ScreenScale *screen = holding(point, false);
    if (!screen)
        return point;
    const QPoint origin = screen->geometry.topLeft();
    return QPoint(scaled(point.x(), origin.x(), screen->ratio), scaled(point.y(), origin.y(), screen->ratio));
}

QRect ScreenScales::toDevice(const QRect &rect) const
{
    const ScreenScale *screen = holding(rect.center(), false);
    return screen ? scaled(rect, screen->geometry.topLeft(), screen->ratio) : rect;
}

QRect ScreenScales::fromDevice(const QRect &rect) const
{
    const ScreenScale *screen = holding(rect.center(), true);
    // The ratio check keeps the inverse from dividing by zero.
    return screen && screen->ratio > 0 ? scaled(rect, screen->geometry.topLeft(), 1 / screen->ratio) : rect;
}
