// Calendar events for the calendar widget. The notch only holds it and relays its changes.
#pragma once

#include "core/SharedInstance.h"

#include <QObject>

class CalendarController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarController)

public:
    static CalendarController &shared() { return SharedInstance<CalendarController>::get(); }
    static void resetSharedForTesting() { SharedInstance<CalendarController>::resetForTesting(); }

Q_SIGNALS:
    // Fires before any published state changes.
    void willChange();

private:
    friend class SharedInstance<CalendarController>;
    CalendarController() = default;
};
