// WidgetCenter as the session-bus signal ReloadTimelines(s kind).
#pragma once

#include "platform/WidgetCenter.h"

#include <QDBusConnection>

// Broadcasts each reload request as a D-Bus signal carrying the widget kind as its one argument,
// and drops it silently when the bus is not connected.
class DBusWidgetCenter final : public WidgetCenter
{
public:
    static constexpr auto kPath = "/com/quillbeam/app/WidgetCenter";
    static constexpr auto kInterface = "com.quillbeam.app.WidgetCenter";
    static constexpr auto kSignal = "ReloadTimelines";

    explicit DBusWidgetCenter(QDBusConnection bus);
    void reloadTimelines(const QString &kind) override;

private:
    QDBusConnection m_bus;
};
