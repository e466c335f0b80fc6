#include "app/ScreenList.h"

#include "core/Coordinates.h"

#include <QGuiApplication>
#include <QScreen>

namespace ScreenList {

ScreenDescription describe(const QScreen &screen)
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    const qreal primaryHeight = primary ? primary->geometry().height() : screen.geometry().height();
    ScreenDescription description;
    description.name = screen.name();
    description.frame = Coordinates::toBottomLeft(QRectF(screen.geometry()), primaryHeight);
    description.visibleFrame = Coordinates::toBottomLeft(QRectF(screen.availableGeometry()), primaryHeight);
    // No Linux screen reports a camera housing; a panel along the top edge is the top bar.
    description.menuBarThickness = qMax(0, screen.availableGeometry().top() - screen.geometry().top());
    return description;
}

QList<ScreenDescription> describeAll()
{
    QList<ScreenDescription> list;
    for (const QScreen *screen : QGuiApplication::screens())
        list << describe(*screen);
    return list;
}

} // namespace ScreenList
