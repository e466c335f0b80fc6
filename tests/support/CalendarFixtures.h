// What the calendar tests share: Berlin dates (the tests run in that zone), the fixture calendar
// folder (tests/support/fixtures/calendars) copied into a throw-away place, and a builder of
// store occurrences.
#pragma once

#include "platform/CalendarStore.h"
#include "support/ScopedTimeZone.h"
#include "support/TestEnvironment.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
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

// Writes a calendar file at `path` of `count` events on today's date (floating times, so today
// wherever it is read), 8 s apart from 00:00:30 (so at most 10,796 fit), each five minutes
// long; replaced whole, as an application saving it would. Every `joinEvery`th event, from the
// first, has a meeting link ending in its number (none when 0).
inline bool writeEventsToday(const QString &path, int count, int joinEvery = 0)
{
    if (count > 10796 || !QDir().mkpath(QFileInfo(path).path()))
        return false;
    const QDateTime midnight(QDate::currentDate(), QTime(0, 0));
    const auto stamp = [](const QDateTime &t) { return t.toString(QStringLiteral("yyyyMMdd'T'HHmmss")).toLatin1(); };
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:Busy\r\n";
    text.reserve(count * 150);
    for (int i = 0; i < count; ++i) {
        const QDateTime start = midnight.addSecs(30 + 8 * i);
        text += "BEGIN:VEVENT\r\nUID:event-" + QByteArray::number(i) + "@quillbeam.test\r\nSUMMARY:Event "
            + QByteArray::number(i) + "\r\nDTSTART:" + stamp(start) + "\r\nDTEND:" + stamp(start.addSecs(300))
            + (joinEvery > 0 && i % joinEvery == 0 ? "\r\nURL:https://meet.google.com/join-" + QByteArray::number(i)
                                                   : QByteArray())
            + "\r\nEND:VEVENT\r\n";
    }
    text += "END:VCALENDAR\r\n";
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

// Writes the file at `path` again with one event more than it holds; the new count, or -1.
inline int writeOneEventMore(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const int count = int(file.readAll().count("BEGIN:VEVENT")) + 1;
    file.close();
    return writeEventsToday(path, count) ? count : -1;
}
