// The widget host Linux lacks: shows both desktop widgets and has them read their files again
// when the program announces ReloadTimelines(kind) on the session bus. The signal only makes a
// widget read; it carries nothing, so it is taken from any sender. Without a session bus the
// host says so and watches the widget folder instead.
#pragma once

#include "DesktopWidgetWindow.h"
#include "WidgetPlacements.h"

#include <QDBusConnection>
#include <QFileSystemWatcher>
#include <QObject>
#include <memory>
#include <vector>

class WidgetHost : public QObject
{
    Q_OBJECT

public:
    // Listens on `bus`; a bus that is not connected means watching the folder.
    explicit WidgetHost(QDBusConnection bus = QDBusConnection::sessionBus());
    ~WidgetHost() override;

    void show();
    const std::vector<std::unique_ptr<DesktopWidgetWindow>> &windows() const { return m_windows; }

public Q_SLOTS:
    void reloadTimelines(const QString &kind);

private:
    void reloadAll();

    WidgetPlacements m_placements;
    std::vector<std::unique_ptr<DesktopWidgetWindow>> m_windows;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
};
