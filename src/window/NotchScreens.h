// What the notch windows share about drawing: the root view a panel hosts, and the notch's
// outline. (A screen as the notch geometry sees it: ScreenSource::description.)
#pragma once

#include "model/NotchViewModel.h"
#include "platform/ScreenSource.h"

#include <QPainterPath>

class QWidget;

namespace NotchScreens {

// The view a panel hosts for `viewModel`.
QWidget *makeRootView(NotchViewModel &viewModel);
// The notch's outline for the view model's state (where it is headed), filling `rect`.
QPainterPath outline(const NotchViewModel &viewModel, const QRectF &rect);

} // namespace NotchScreens
