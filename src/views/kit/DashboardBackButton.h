// The way back from a web-data dashboard to the Nook: a chevron on a faint circle, with the
// tooltip "Back"; `clicked` carries the action.
#pragma once

class QWidget;
class StyledButton;

namespace DashboardBackButton {

inline constexpr double kSide = 26;

StyledButton *make(QWidget *parent);

} // namespace DashboardBackButton
