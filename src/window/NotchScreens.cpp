/*
 * Makes a parentless root view for the caller to own, and builds the outline with its top radius
 * from the status and its bottom one from the view model.
 */
#include "window/NotchScreens.h"

#include "views/kit/NotchShape.h"
#include "views/notch/NotchRootView.h"

#include <QWidget>

namespace NotchScreens {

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
