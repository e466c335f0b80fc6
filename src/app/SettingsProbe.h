// "--probe-settings": opens the settings window on one pane at a chosen width, off every
// screen, lets it lay out for a moment and prints its geometry, size limits and view tree.
#pragma once

#include "app/ProbeOutput.h"
#include "core/SettingsPane.h"

#include <QPointF>
#include <QSizeF>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;
class SettingsPanelWindow;

namespace SettingsProbe {

inline constexpr qint64 kSettleMs = 1500;
inline constexpr qint64 kSliceMs = 50;
inline constexpr int kLabelLength = 48;

// Opens, waits on the event loop, prints the report, hides the window and calls `completion`.
void run(SettingsPane pane, double width, ProbeOutput::Print print, std::function<void()> completion);

// The report of a window showing `pane`, one entry per printed line.
QStringList report(const SettingsPanelWindow &window, SettingsPane pane);

// "820x520"; a dimension past 1e30 or Qt's unlimited size prints "inf".
QString sz(const QSizeF &size);
// A label's, line edit's or button's non-empty text, cut to 48 characters.
std::optional<QString> label(const QWidget &view);
// The class names worth a line in the content walk.
bool interesting(const QString &className);
// The walks append their lines; rectangles are summed from `origin` along the path.
void walkTitlebar(const QWidget &view, int depth, QPointF origin, QStringList &lines);
void walk(const QWidget &view, int depth, QPointF origin, QStringList &lines);

} // namespace SettingsProbe
