// Where the notch's views get the content of other areas: the Nook's section widgets, the
// peeks, the dashboards, the answer panel, the files tray and the closed notch's live
// accessories. Each area registers its factories at start-up; until one is registered the
// notch leaves that place empty rather than drawing a stand-in.
#pragma once

#include "core/NookSection.h"
#include "core/NotchTypes.h"
#include "core/SettingsPane.h"
#include "model/NotchViewModel.h"

#include <functional>

class QWidget;

namespace NotchContent {

// A widget of the Nook row, laid out in the width and height the row gives it.
using SectionFactory = std::function<QWidget *(NotchViewModel &vm, NookSection section)>;
// The peek of an activity, built from the view model and the activity's payload.
using PeekFactory = std::function<QWidget *(NotchViewModel &vm, const LiveActivity &activity)>;
// A full-panel view of the opened notch (a dashboard, the answer panel, the tray body).
using PanelFactory = std::function<QWidget *(NotchViewModel &vm)>;
// One side of a closed-notch accessory; `leading` is the side left of the camera housing.
using AccessoryFactory = std::function<QWidget *(NotchViewModel &vm, bool leading)>;

// The accessories other areas draw; the timer and battery pills are the closed view's own.
enum class Accessory { unlockGlyphs, sportsScore, artwork, stockTicker };

void setSection(NookSection section, SectionFactory factory);
void setPeek(LiveActivity::Kind kind, PeekFactory factory);
void setTakeover(NotchViewModel::Takeover takeover, PanelFactory factory);
void setCircleSearchPanel(PanelFactory factory);
void setTrayBody(PanelFactory factory);
void setAccessory(Accessory accessory, AccessoryFactory factory);
// What the header's settings button and the empty Nook's button do (the settings window).
void setShowSettings(std::function<void()> action);

bool hasPeek(LiveActivity::Kind kind);

// Each returns nullptr when nothing is registered for that place.
QWidget *makeSection(NotchViewModel &vm, NookSection section);
QWidget *makePeek(NotchViewModel &vm, const LiveActivity &activity);
QWidget *makeTakeover(NotchViewModel &vm, NotchViewModel::Takeover takeover);
QWidget *makeCircleSearchPanel(NotchViewModel &vm);
QWidget *makeTrayBody(NotchViewModel &vm);
QWidget *makeAccessory(NotchViewModel &vm, Accessory accessory, bool leading);
// Does nothing while no settings window is registered.
void showSettings();
// The settings window on one page (the plain settings window while no such hook is registered).
void setShowSettingsPane(std::function<void(SettingsPane)> action);
void showSettingsPane(SettingsPane pane);
// The Widgets page with one widget's options selected (the plain page while no such hook is
// registered).
void setShowWidgetOptions(std::function<void(NookSection)> action);
void showWidgetOptions(NookSection widget);

// Drops every registration.
void resetForTesting();

} // namespace NotchContent
