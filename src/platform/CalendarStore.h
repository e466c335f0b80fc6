// The user's calendars and their events: on Linux, iCalendar files in a folder of ours and
// subscribed calendars downloaded into the cache. The calendar controller's event store.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

struct CalendarInfo
{
    QString identifier;
    QString title;
    std::optional<QColor> colour;
    // What the user should know about it: that only part of it is shown, and why.
    std::optional<QString> note = std::nullopt;

    bool operator==(const CalendarInfo &) const = default;
};

// One occurrence of an event, as the store holds it: optional where the file may leave it out.
struct CalendarOccurrence
{
    QString calendarIdentifier;
    std::optional<QColor> calendarColour;
    // UID, plus the occurrence's RECURRENCE-ID in UTC for a recurring event.
    std::optional<QString> eventIdentifier;
    std::optional<QString> title;
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    bool isAllDay = false;
    std::optional<QString> location;
    std::optional<QString> notes;
    std::optional<QUrl> url;

    bool operator==(const CalendarOccurrence &) const = default;
};

class CalendarStore
{
public:
    // The file in the calendar folder that lists subscribed calendars, one address a line; the
    // settings page names it.
    static constexpr auto kSubscriptionsFile = "subscriptions.txt";

    virtual ~CalendarStore() = default;

    static std::unique_ptr<CalendarStore> createSystem();

    // Main thread. Asks no one on Linux: makes the calendar folder when it is missing and
    // answers whether it can be read.
    virtual bool requestAccess() = 0;
    // Main thread. Starts downloads of subscribed calendars that are due; their arrival is
    // told through the change handler.
    virtual void refresh() = 0;
    // Called on the main thread when calendars or events may have changed.
    virtual void setChangeHandler(std::function<void()> handler) = 0;

    // Safe on any thread (the controller queries off the main thread).
    virtual QList<CalendarInfo> calendars() const = 0;
    // Occurrences overlapping [from, to), in the store's order. `only` limits them to those
    // calendars; nothing means every calendar.
    virtual QList<CalendarOccurrence> events(
        const QDateTime &from, const QDateTime &to, const std::optional<QStringList> &only) const = 0;

    // Main thread. The desktop-entry id (without ".desktop") of the user's application for
    // calendars; empty when there is none.
    virtual QString calendarApplication() const = 0;
};
