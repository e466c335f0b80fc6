// A picture of the settings window's content at a page, for tests whose headers cannot meet
// the settings view's (the permission layer's page enum shares the kit page's name).
#pragma once

#include "core/SettingsPane.h"

#include <QString>
#include <QWidget>
#include <memory>

void renderSettingsView(SettingsPane pane, const QString &name);
// The settings window's content at a page, 960 × 680.
std::unique_ptr<QWidget> makeSettingsView(SettingsPane pane);
