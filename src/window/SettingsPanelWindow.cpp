#include "window/SettingsPanelWindow.h"

#include "views/kit/Skin.h"
#include "views/settings/SettingsView.h"

#include <QVBoxLayout>

SettingsPanelWindow::SettingsPanelWindow()
    : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("settingsWindow"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("Quillbeam Settings"));
    setAutoFillBackground(true);
    setPalette(Skin::settingsPalette(palette()));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    resize(kWidthPt, kHeightPt);
    applyLimits();
}

SettingsPanelWindow *SettingsPanelWindow::make(SettingsPane pane)
{
    auto *window = new SettingsPanelWindow;
    window->showPane(pane);
    return window;
}

void SettingsPanelWindow::showPane(SettingsPane pane)
{
    delete m_view;
    m_view = new SettingsView(pane, this);
    layout()->addWidget(m_view);
    applyLimits();
}

void SettingsPanelWindow::setPinnedContentWidth(std::optional<int> width)
{
    m_pinnedWidth = width;
    applyLimits();
}

void SettingsPanelWindow::applyLimits()
{
    setMinimumSize(m_pinnedWidth.value_or(kMinimumWidthPt), kMinimumHeightPt);
    setMaximumSize(m_pinnedWidth.value_or(QWIDGETSIZE_MAX), QWIDGETSIZE_MAX);
}

void SettingsPanelWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int minimumWidth = m_pinnedWidth.value_or(kMinimumWidthPt);
    if (minimumSize() != QSize(minimumWidth, kMinimumHeightPt))
        applyLimits();
    // A window manager that ignored the hints still gets the window back to its limits.
    if (width() < minimumWidth || height() < kMinimumHeightPt || (m_pinnedWidth && width() != *m_pinnedWidth))
        resize(m_pinnedWidth.value_or(std::max(width(), minimumWidth)), std::max(height(), kMinimumHeightPt));
}
