// What the calendar tests share: Berlin dates (the tests run in that zone), the fixture calendar
// folder (tests/support/fixtures/calendars) copied into a throw-away place, and a builder of
// store occurrences.
#pragma once

#include "platform/CalendarStore.h"
#include "support/ScopedTimeZone.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

// Monday 14 December 2026, 09:45 in Berlin: the fixture calendars' "now".
inline QDateTime fixtureNow()
{
    return QDateTime(QDate(2026, 12, 14), QTime(9, 45), QTimeZone("Europe/Berlin")).toLocalTime();
}

inline QDateTime berlin(int month, int day, int hour, int minute = 0, int year = 2026)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone("Europe/Berlin")).toLocalTime();
}

// Copies the fixture calendars into `folder` (made when missing).
inline void copyFixtureCalendars(const QString &folder)
{
    QDir().mkpath(folder);
    const QDir fixtures(QStringLiteral(QB_SOURCE_DIR "/tests/support/fixtures/calendars"));
    for (const QString &name : fixtures.entryList(QDir::Files))
        QFile::copy(fixtures.filePath(name), QDir(folder).filePath(name));
}

inline QByteArray fixtureCalendarText(const QString &name)
{
    QFile file(QStringLiteral(QB_SOURCE_DIR "/tests/support/fixtures/calendars/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A timed occurrence in calendar "work" with a UID of its title.
inline CalendarOccurrence occurrence(const QString &title, const QDateTime &start, const QDateTime &end,
    const QString &calendar = QStringLiteral("work"))
{
    CalendarOccurrence o;
    o.calendarIdentifier = calendar;
    o.eventIdentifier = title.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
    o.title = title;
    o.start = start;
    o.end = end;
    return o;
}

inline CalendarOccurrence allDay(
    const QString &title, const QDate &day, const QString &calendar = QStringLiteral("work"))
{
    CalendarOccurrence o
        = occurrence(title, QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0)), calendar);
    o.isAllDay = true;
    return o;
}
