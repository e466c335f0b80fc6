// What the notch windows share about screens and drawing: a screen as the notch geometry
// sees it (bottom-left, y-up), the root view a panel hosts, and the notch's outline.
#pragma once

#include "core/ScreenDescription.h"
#include "model/NotchViewModel.h"
#include "platform/ScreenSource.h"

#include <QPainterPath>
#include <optional>

class QWidget;

namespace NotchScreens {

// The screen in the global bottom-left, y-up space, flipped at the primary screen's bottom.
ScreenDescription describe(const NotchScreen &screen, const std::optional<NotchScreen> &primary);
// The view a panel hosts for `viewModel`.
QWidget *makeRootView(NotchViewModel &viewModel);
// The notch's outline for the view model's state (where it is headed), filling `rect`.
QPainterPath outline(const NotchViewModel &viewModel, const QRectF &rect);

} // namespace NotchScreens
