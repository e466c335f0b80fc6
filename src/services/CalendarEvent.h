// One calendar event occurrence as the calendar tab shows it, and one calendar the user can
// choose. Plain values; the calendar controller makes them.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <optional>

struct CalendarEvent
{
    // The start's hour and minutes on the locale's own clock (IcuFormat::localized).
    static constexpr auto kTimeSkeleton = "jmm";

    // The store's identifier, else "<start of day>-<title>-<start>" in seconds since 1970.
    QString id;
    QString title;
    QDateTime start;
    QDateTime end;
    bool isAllDay = false;
    QColor color;
    std::optional<QString> location;
    std::optional<QUrl> meetingURL;
    std::optional<QString> eventIdentifier;

    bool operator==(const CalendarEvent &) const = default;

    // "in 5 min", "in 1 hr 30 min", "now"; nothing for all-day, ended or a day or more ahead.
    // Read against the wall clock.
    std::optional<QString> countdownText() const;
    std::optional<QString> countdownText(const QDateTime &now) const;
    // "All day", else the start's time as the locale writes it ("2:05 PM", "14:05"); an empty
    // locale is the user's.
    QString timeText(const QString &locale = {}) const;

    // The system's blue, for events whose calendar has no colour.
    static QColor systemBlue();
};

struct CalendarChoice
{
    QString identifier; // what Settings.selectedCalendars keeps
    QString title;
    QColor colour;
    // Said beside the title when only part of the calendar is shown; empty otherwise.
    QString note = QString();

    bool operator==(const CalendarChoice &) const = default;
};
