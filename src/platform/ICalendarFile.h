// One iCalendar text parsed with libical: the calendar's name and colour, and its events
// expanded into occurrences (RRULE, RDATE, EXDATE, and overriding RECURRENCE-ID events).
#pragma once

#include "platform/CalendarStore.h"

#include <QByteArray>
#include <memory>
#include <optional>

struct icalcomponent_impl;

class ICalendarFile
{
public:
    ~ICalendarFile();
    ICalendarFile(ICalendarFile &&) noexcept;
    ICalendarFile &operator=(ICalendarFile &&) noexcept;

    // Nothing when the text holds no VCALENDAR.
    static std::optional<ICalendarFile> parse(const QByteArray &text);

    // X-WR-CALNAME; empty when the file names none.
    QString title() const;
    // COLOR, else X-APPLE-CALENDAR-COLOR.
    std::optional<QColor> colour() const;
    // Occurrences overlapping [from, to) in file order, a recurring event's in time order. The
    // calendar fields are left for the caller. Floating times and dates are local time.
    QList<CalendarOccurrence> occurrences(const QDateTime &from, const QDateTime &to) const;

    // "#RRGGBB", "#RRGGBBAA" (the alpha is dropped) or a CSS colour name.
    static std::optional<QColor> colourFromText(const QString &text);

private:
    explicit ICalendarFile(icalcomponent_impl *root, icalcomponent_impl *calendar);

    struct Free
    {
        void operator()(icalcomponent_impl *component) const;
    };
    std::unique_ptr<icalcomponent_impl, Free> m_root;
    icalcomponent_impl *m_calendar = nullptr;
};
