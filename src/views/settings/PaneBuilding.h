// The pieces every settings page is made of: a column of cards, and the one binding from an
// option of the settings store to its control. A bound control shows the stored value when it
// is made and after every change of the store, whoever made it (its own edit, another page,
// a reset, another process), while its context lives; its own edits go through `set`.
#pragma once

#include "services/Settings.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <utility>

class KitLabel;
class PillSwitch;
class QComboBox;
class QLineEdit;
class QVariant;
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
// A switch showing `get` and writing `set`; a refused change springs back.
PillSwitch *boolSwitch(QObject *context, std::function<bool()> get, std::function<void(bool)> set);
// A horizontal slider over [minimum, maximum] in `step`s, `width` points wide where the row has room
// (down to half that in a narrow window).
QSlider *slider(double minimum, double maximum, double step, int width, std::function<double()> get,
    std::function<void(double)> set, QObject *context);
// A pop-up of entries (shown text, stored value), `width` points wide; a stored value that is
// no entry selects nothing.
using Entries = QList<std::pair<QString, QVariant>>;
QComboBox *picker(const Entries &entries, int width, std::function<QVariant()> get,
    std::function<void(const QVariant &)> set, QObject *context);
// The value as text (`text`, else the number in decimal), `valueWidth` points wide (natural
// when 0), then a stepper over [minimum, maximum] by `step`, `spacing` apart.
QWidget *stepper(double minimum, double maximum, double step, int valueWidth, int spacing, std::function<double()> get,
    std::function<void(double)> set, QObject *context, std::function<QString(double)> text = {});
// Keeps `field` showing `text` (the stored value as text), except while it has the focus:
// what the user is typing is never replaced under them. Where `means` says the field's text
// already stands for the stored value (a draft just committed), the draft stays as typed.
void showStored(QLineEdit *field, std::function<QString()> text, QObject *context = nullptr,
    std::function<bool(const QString &)> means = {});
RowValue *value(int width);
StyledButton *quietButton(const QString &title, const QColor &tint);
StyledButton *filledButton(const QString &title, const QColor &tint);
// Controls side by side, `spacing` apart, as one trailing control.
QWidget *sideBySide(const QList<QWidget *> &controls, int spacing);
// `control` as a row's trailing control, with a hidden red line for the reason a change did
// not hold; shown, it sits under the row.
struct Reasoned
{
    QWidget *trailing;
    KitLabel *reason;
};
Reasoned withReason(QWidget *control);

} // namespace PaneBuilding
