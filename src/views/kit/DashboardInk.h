// The text colours and fills of the web-data cards and dashboards (sports, stocks, weather),
// chosen by Ink::glass on every call, so a redraw follows a change of look.
#pragma once

#include <QColor>

namespace DashboardInk {

QColor strong(); // primary label colour, else white
QColor secondary(); // secondary label colour, else white level 0.72
QColor muted(); // tertiary label colour, else white level 0.55
QColor faintFill(); // capsules: primary at 0.1, else white at 0.11
QColor selectedFill(); // the chosen capsule: primary at 0.16, else white at 0.17
QColor cardFill(); // a dashboard's card: primary at 0.08, else white level 0.13
QColor cellFill(); // cells inside it: primary at 0.06, else white level 0.075
QColor liveDot(); // the same red in both looks

} // namespace DashboardInk
