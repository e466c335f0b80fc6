#include "window/NotchScreens.h"

#include "core/Coordinates.h"
#include "views/kit/NotchShape.h"
#include "views/notch/NotchRootView.h"

#include <QWidget>

namespace NotchScreens {

ScreenDescription describe(const NotchScreen &screen, const std::optional<NotchScreen> &primary)
{
    const QRect primaryGeometry = primary ? primary->geometry : screen.geometry;
    const qreal flip = primaryGeometry.y() + primaryGeometry.height(); // as ScreenSource::bottomLeftOrigin
    ScreenDescription description;
    description.name = screen.name;
    description.frame = Coordinates::toBottomLeft(QRectF(screen.geometry), flip);
    description.visibleFrame = Coordinates::toBottomLeft(QRectF(screen.availableGeometry), flip);
    description.safeAreaTopInset = screen.safeAreaTopInset;
    // A panel along the top edge is the desktop's top bar.
    description.menuBarThickness = qMax(0, screen.availableGeometry.top() - screen.geometry.top());
    return description;
}

QWidget *makeRootView(NotchViewModel &viewModel)
{
    return new NotchRootView(viewModel);
}

QPainterPath outline(const NotchViewModel &viewModel, const QRectF &rect)
{
    const qreal topRadius = NotchRootView::topRadius(viewModel.status());
    return NotchShape {topRadius, viewModel.bottomCornerRadius()}.path(rect);
}

} // namespace NotchScreens
