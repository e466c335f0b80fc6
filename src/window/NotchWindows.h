// The notch windows of all target screens: which screens get one, one controller per such
// screen, and the re-sync after screen changes (at once and again once things settle), which
// moves the panels where it can instead of rebuilding them. Main thread only.
#pragma once

#include "core/TaskSlot.h"
#include "platform/ScreenSource.h"
#include "window/NotchWindowController.h"

#include <QObject>
#include <memory>
#include <vector>

class NotchWindows : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotchWindows)

public:
    // The second re-sync after the last screen change.
    static constexpr qint64 kScreenSettleMs = 500;

    explicit NotchWindows(QObject *parent = nullptr);
    ~NotchWindows() override;

    // Re-syncs the windows on every screen change from now on.
    void followScreenChanges();

    // In the order of the target screens at the last rebuild.
    const std::vector<std::unique_ptr<NotchWindowController>> &controllers() const { return m_controllers; }
    // All screens with "show on all screens", else the first with a camera housing, else the
    // primary screen; empty without screens.
    QList<NotchScreen> targetScreens() const;
    // Throws every window away and builds one per target screen.
    void rebuildWindows();
    // Keeps the windows and moves them when the target screens are the same ones; rebuilds
    // otherwise.
    void syncWindowsToScreens();
    void screensChanged();
    // Windows are never hidden from screen captures on X11; says so when asked to.
    void applyWindowSharing();
    // The view model that shows the first-run tour.
    NotchViewModel *onboardingViewModel() const;
    // The window-snap hot key: the screen under the pointer, else the first screen.
    void beginSnapFromHotkey();

Q_SIGNALS:
    // After every rebuild (new controllers to connect to).
    void rebuilt();

private:
    std::vector<std::unique_ptr<NotchWindowController>> m_controllers;
    TaskSlot m_screenSettleTask;
    bool m_sharingWarned = false;
};
