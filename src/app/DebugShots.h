// The debug channel's pictures and view-tree dumps: the top strip of a screen, the settings
// window drawn at twice its size, a widget tree as text, and the settings page as a person
// reads it.
#pragma once

#include <QString>
#include <optional>

class QImage;
class QScreen;
class QWidget;

namespace DebugShots {

inline constexpr auto kScreenShotName = "quillbeam-shot.png";
inline constexpr auto kSettingsShotName = "quillbeam-settings.png";
// The strip kept of a screen, in points.
inline constexpr int kTopStripPt = 360;

// Writes the PNG under that name in the private temporary folder (0600); its path, or nothing
// with the reason in *error.
std::optional<QString> writePng(const QImage &image, const char *name, QString *error);

// The screen's top strip: "screenshot written to …" or "screenshot failed: …" in the log.
void captureTopStrip(QScreen *screen);
// The window drawn into an image at ratio 2 (no cursor, no shadow, no capture right needed).
void captureSettings(QWidget *window);

// One line per widget, depth first, two spaces per level; no trailing line feed.
QString viewTree(const QWidget *root, int depth = 0);

// The shown settings window as a person reads it: "pane <name> <width>x<height>", "faults: N",
// each text cut or over another (LayoutFaults::read) and each widget cut with no scroll bar to
// bring it in (LayoutFaults::unreachable), then "texts: " and the texts shown, joined by " | ".
// "no settings window" while none is shown.
QString settingsLayout(QWidget *window);

} // namespace DebugShots
