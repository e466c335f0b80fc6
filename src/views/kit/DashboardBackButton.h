// The way back from a web-data dashboard to the Nook: a chevron on a faint circle, with the
// tooltip "Back"; `clicked` carries the action.
#pragma once

class QWidget;
class StyledButton;

namespace DashboardBackButton {

inline constexpr double kSide = 26;

StyledButton *make(QWidget *parent);

// Where a button `side` high goes in the top strip `strip` high: centred on it, but never above
// the panel's edge, which would cut its top off where the strip is lower than the button (a
// small notch, or one the user made lower).
double topIn(double strip, double side = kSide);

} // namespace DashboardBackButton
