// The pieces every settings page is made of: a column of cards, switches and controls that
// follow one option of the settings store, and a refresh when the store changes.
#pragma once

#include "services/Settings.h"

#include <QWidget>
#include <functional>

class PillSwitch;
class QComboBox;
class QSlider;
class RowValue;
class StyledButton;

namespace PaneBuilding {

// The system's named colours, as the pages tint their rows.
namespace SystemColor {
inline const QColor orange {255, 149, 0};
inline const QColor green {52, 199, 89};
inline const QColor pink {255, 45, 85};
inline const QColor teal {48, 176, 199};
inline const QColor purple {175, 82, 222};
inline const QColor blue {0, 122, 255};
inline const QColor red {255, 59, 48};
} // namespace SystemColor

// The cards in a column, 18 points apart.
QWidget *column(const QList<QWidget *> &cards);
// Runs `refresh` now and after every change of the settings, while `context` lives.
void onSettingsChange(QObject *context, const std::function<void()> &refresh);
// A switch showing `get` and writing `set`.
PillSwitch *boolSwitch(QObject *context, std::function<bool()> get, std::function<void(bool)> set);
// A horizontal slider over [minimum, maximum] in `step`s, `width` points wide.
QSlider *slider(double minimum, double maximum, double step, int width, std::function<double()> get,
    std::function<void(double)> set, QObject *context);
RowValue *value(int width);
StyledButton *quietButton(const QString &title, const QColor &tint);
StyledButton *filledButton(const QString &title, const QColor &tint);
// Controls side by side, `spacing` apart, as one trailing control.
QWidget *sideBySide(const QList<QWidget *> &controls, int spacing);

} // namespace PaneBuilding
