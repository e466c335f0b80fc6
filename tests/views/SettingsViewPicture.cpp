/*
 * Builds the settings view at a page, sized 960 × 680, then either paints it to a named picture or
 * hands it to the caller to own.
 */
#include "SettingsViewPicture.h"

#include "support/RenderToPng.h"
#include "views/settings/SettingsView.h"
#include "window/SettingsPanelWindow.h"

void renderSettingsView(SettingsPane pane, const QString &name)
{
    SettingsView view(pane, SettingsPanelWindow::paneServices());
    view.resize(960, 680);
    renderToPng(view, name);
}

std::unique_ptr<QWidget> makeSettingsView(SettingsPane pane)
{
    auto view = std::make_unique<SettingsView>(pane, SettingsPanelWindow::paneServices());
    view->resize(960, 680);
    return view;
}
