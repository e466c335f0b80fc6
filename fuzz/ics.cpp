// A calendar file or subscription, expanded over a window as the calendar does.
#include "FuzzSetup.h"
#include "platform/ICalendarFile.h"

#include <QTimeZone>

QB_FUZZ_TARGET({
    const auto file = ICalendarFile::parse(input);
    if (!file)
        return 0;
    (void)file->title();
    (void)file->colour();
    const QDateTime from(QDate(2026, 11, 23), QTime(0, 0), QTimeZone::utc());
    (void)file->occurrences(from, from.addDays(42));
})
