#include "core/LocalCalendar.h"

#include <QTimeZone>

namespace LocalCalendar {

QDate day(const QDateTime &moment)
{
    return moment.toLocalTime().date();
}

QDateTime at(QDate day, int hour, int minute)
{
    const QTime wanted(hour, minute);
    QDateTime moment(day, wanted, Qt::LocalTime);
    if (!moment.isValid()) {
        // Skipped by a change of clock: the first minute after the gap.
        for (QTime time = wanted.addSecs(60); time > wanted; time = time.addSecs(60)) {
            moment = QDateTime(day, time, Qt::LocalTime);
            if (moment.isValid())
                return moment;
        }
        return day.addDays(1).startOfDay();
    }
    // Qt takes the later of two repeated times; the clock went back by `fold` seconds at the
    // transition, so the same wall time existed `fold` seconds earlier.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime utc = moment.toUTC();
    const QTimeZone::OffsetData back = zone.previousTransition(utc.addSecs(1));
    if (back.atUtc.isValid()) {
        const qint64 fold = zone.offsetFromUtc(back.atUtc.addSecs(-1)) - back.offsetFromUtc;
        if (fold > 0 && utc < back.atUtc.addSecs(fold))
            return utc.addSecs(-fold).toLocalTime();
    }
    return moment;
}

QDateTime nextWeekdayAt(const QDateTime &after, int weekday, int hour)
{
    const QDate today = day(after);
    // Today's slot may have passed already, so a week and a day covers every case.
    for (int offset = 0; offset <= 7; ++offset) {
        const QDate date = today.addDays(offset);
        if (date.dayOfWeek() != weekday)
            continue;
        const QDateTime candidate = at(date, hour, 0);
        if (candidate > after)
            return candidate;
    }
    return {};
}

} // namespace LocalCalendar
