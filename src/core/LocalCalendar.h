// Day arithmetic in the user's local time zone: the calendar the due dates, their labels and
// the day presets use. A wall-clock time the clock skips moves to the next time that exists;
// of a time the clock repeats, the first is taken.
#pragma once

#include <QDate>
#include <QDateTime>

namespace LocalCalendar {

// The local day that holds `moment`.
QDate day(const QDateTime &moment);
// hour:minute:00 on `day`, local time.
QDateTime at(QDate day, int hour, int minute);
// The first `weekday` (Qt::Monday … Qt::Sunday) at hour:00 strictly after `after`.
QDateTime nextWeekdayAt(const QDateTime &after, int weekday, int hour);

} // namespace LocalCalendar
