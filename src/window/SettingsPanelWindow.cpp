/*
 * Builds the settings window and holds its size limits to what its current screen can show. A
 * change of page, pinned width, position or size ends in applyLimits, which takes the minimum from
 * minimumFitting; that gets its room from usableArea, whose top edge closedNotchBottom can push
 * down. The resize handler then also corrects the size itself when it breaks those limits.
 */
#include "window/SettingsPanelWindow.h"

#include "core/NotchGeometry.h"
#include "platform/HotKeyRegistrar.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/ScreenSource.h"
#include "services/Settings.h"
#include "views/kit/Skin.h"
#include "views/settings/SettingsView.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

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

PaneServices SettingsPanelWindow::paneServices()
{
    Platform &platform = Platform::shared();
    return {platform.get<Pasteboard>(), platform.get<HotKeyRegistrar>(), platform.get<ScreenSource>()};
}

void SettingsPanelWindow::showPane(SettingsPane pane)
{
    // Deleting the old view also takes it out of the layout, so the new one is alone there; on the
    // first call the pointer is null and nothing is deleted.
    delete m_view;
    m_view = new SettingsView(pane, paneServices(), this);
    layout()->addWidget(m_view);
    applyLimits();
}

void SettingsPanelWindow::setPinnedContentWidth(std::optional<int> width)
{
    m_pinnedWidth = width;
    applyLimits();
}

int SettingsPanelWindow::closedNotchBottom(const QScreen &screen)
{
    NotchScreen shown;
    shown.geometry = screen.geometry();
    shown.availableGeometry = screen.availableGeometry();
    const Settings &settings = Settings::shared();
    const NotchGeometry notch = NotchGeometry::measure(
        ScreenSource::description(shown, shown), settings.notchWidthAdjustment(), settings.notchHeightAdjustment());
    return shown.geometry.top() + int(std::ceil(notch.notchHeight));
}

QRect SettingsPanelWindow::usableArea(const QScreen &screen)
{
    QRect available = screen.availableGeometry();
    // The closed notch stays above every window at the top centre; the window starts under it.
    available.setTop(std::max(available.top(), closedNotchBottom(screen)));
    const qreal ratio = screen.devicePixelRatio();
    // A whole ratio such as 2.0 equals its rounded value and keeps the full area; 1.25 rounds to
    // 1, differs, and loses the point.
    if (qFuzzyCompare(ratio, std::round(ratio)))
        return available;
    return available.adjusted(0, 0, -1, -1);
}

QSize SettingsPanelWindow::minimumFitting() const
{
    QSize minimum(m_pinnedWidth.value_or(kMinimumWidthPt), kMinimumHeightPt);
    const QScreen *shown = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!shown)
        return minimum;
    // The frame is known once the window manager has put it around the window (else none).
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize room = usableArea(*shown).size() - frame;
    // A pinned width is not reduced. Otherwise room of 700 × 480 makes that the minimum, while
    // 1200 × 900 leaves 820 × 520. The lower bound of 1 keeps the size positive when the frame is
    // larger than the area.
    if (!m_pinnedWidth)
        minimum.setWidth(std::clamp(room.width(), 1, minimum.width()));
    minimum.setHeight(std::clamp(room.height(), 1, minimum.height()));
    return minimum;
}

void SettingsPanelWindow::applyLimits()
{
    const QSize minimum = minimumFitting();
    if (minimumSize() != minimum)
        setMinimumSize(minimum);
    // With a pinned width, minimum and maximum widths are equal, so only the height can change.
    const QSize maximum(m_pinnedWidth.value_or(QWIDGETSIZE_MAX), QWIDGETSIZE_MAX);
    if (maximumSize() != maximum)
        setMaximumSize(maximum);
}

void SettingsPanelWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    applyLimits();
}

void SettingsPanelWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyLimits();
    // A window manager that ignored the hints still gets the window back to its limits.
    const QSize minimum = minimumSize();
    // The size asked for passes this test, so the resize event it causes does not ask again. With
    // a minimum of 820 × 520 and no pinned width, 700 × 600 becomes 820 × 600.
    if (width() < minimum.width() || height() < minimum.height() || (m_pinnedWidth && width() != *m_pinnedWidth))
        resize(m_pinnedWidth.value_or(std::max(width(), minimum.width())), std::max(height(), minimum.height()));
}
