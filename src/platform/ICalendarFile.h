// One iCalendar text parsed with libical: the calendar's name and colour, and its events
// expanded into occurrences (RRULE, RDATE, EXDATE, and overriding RECURRENCE-ID events).
#pragma once

#include "platform/CalendarStore.h"

#include <QByteArray>
#include <memory>
#include <optional>

struct icalcomponent_impl;

// What walking recurrences may cost, in occurrences walked and CPU time of the calling thread
// spent walking: a calendar from the web must not burn a core. Reading plain events costs
// nothing here. A file's budget is a share of the refresh's.
class ExpansionBudget
{
public:
    static constexpr qint64 kFileSteps = 50000;
    static constexpr qint64 kFileCpuMs = 300;
    static constexpr qint64 kRefreshSteps = 200000;
    static constexpr qint64 kRefreshCpuMs = 1000;

    ExpansionBudget(qint64 steps, qint64 cpuMs);
    static ExpansionBudget perRefresh() { return ExpansionBudget(kRefreshSteps, kRefreshCpuMs); }

    // A budget no larger than what is left of this one.
    ExpansionBudget share(qint64 steps, qint64 cpuMs) const;
    // Charges what a share used.
    void spend(const ExpansionBudget &share);
    // False once the steps or the time are used up.
    bool take(qint64 steps = 1);
    // False once the time is used up, reading the clock now (after a long call).
    bool hasTime();
    bool isSpent() const { return m_spent; }

    // Only the CPU time between these two counts.
    void startWalking();
    void stopWalking();

private:
    static qint64 threadCpuNs();
    qint64 cpuUsedNs() const;

    qint64 m_steps = 0;
    qint64 m_used = 0;
    qint64 m_cpuLimitNs = 0;
    qint64 m_cpuUsedNs = 0;
    qint64 m_walkStartNs = -1; // while walking
    bool m_spent = false;
};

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
    struct Expansion
    {
        QList<CalendarOccurrence> occurrences;
        // False when some repeating events were left out: walking them cost more than the budget.
        bool complete = true;
    };
    // Occurrences overlapping [from, to) in file order, a recurring event's in time order. The
    // calendar fields are left for the caller. Floating times and dates are local time.
    // Recurrences are walked only near the window, and only while the budget lasts; plain
    // events are always listed.
    Expansion occurrences(const QDateTime &from, const QDateTime &to, ExpansionBudget &budget) const;
    // With a file's budget of its own.
    Expansion occurrences(const QDateTime &from, const QDateTime &to) const;

    // The text with every content line, folded or not, cut to what is kept of its value (a
    // title's line to a name's bound, a location's to a line's, any other to a paragraph's),
    // at a character's start: libical's reading of one line grows with the square of its
    // length, so what reading costs follows what is kept. The text itself when nothing is cut.
    static QByteArray boundLines(const QByteArray &text);

    // The start of a longer iCalendar text made whole again: cut after its last complete event
    // and closed, so what it holds can still be read.
    static QByteArray cutToWholeEvents(const QByteArray &start);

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
