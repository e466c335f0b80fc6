// Every time the program shows is written on the user's locale's own clock: 24-hour where the
// locale says so, with its own marks, never a fixed "9:32 PM".
#include "core/IcuFormat.h"
#include "services/CalendarEvent.h"
#include "services/SportsClient.h"
#include "services/update/UpdateWords.h"
#include "support/ScopedIcuLocale.h"
#include "views/stocks/StockStyle.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Compares shown times with what four locales are known to write. Each row holds one locale's
// expected strings; the first test formats with that locale passed in, and the second makes it the
// default and asks the calendar, stock, sports and update code for their texts. Times come from
// at(), so both tests share one date and zone.
struct Clock
{
    const char *locale;
    // 21:32 as the locale writes its hour and minutes.
    QString evening;
    // 09:30, and 16:00.
    QString morning;
    QString afternoon;
    // The hour alone, at 21:00.
    QString hour;
};

// The US strings have U+202F, a narrow no-break space, before AM and PM; an ordinary space would
// not compare equal. The lone hour is a field of its own because it can't be cut from the evening
// text: German adds "Uhr" and French "h".
const Clock kClocks[] = {
    {"en_US", QStringLiteral("9:32\u202FPM"), QStringLiteral("9:30\u202FAM"), QStringLiteral("4:00\u202FPM"),
        QStringLiteral("9\u202FPM")},
    {"de_DE", QStringLiteral("21:32"), QStringLiteral("09:30"), QStringLiteral("16:00"), QStringLiteral("21 Uhr")},
    {"en_GB", QStringLiteral("21:32"), QStringLiteral("09:30"), QStringLiteral("16:00"), QStringLiteral("21")},
    {"fr_FR", QStringLiteral("21:32"), QStringLiteral("09:30"), QStringLiteral("16:00"), QStringLiteral("21 h")},
};

// Built in the system's zone, so that a formatter using that zone shows the same hour and minute
// wherever the test runs.
QDateTime at(int hour, int minute)
{
    return QDateTime(QDate(2026, 12, 17), QTime(hour, minute), QTimeZone::systemTimeZone());
}

} // namespace

TEST(ShownTimes, TheHourFollowsTheLocalesOwnClock)
{
    for (const Clock &clock : kClocks) {
        SCOPED_TRACE(clock.locale);
        // In an ICU skeleton "j" stands for the locale's preferred hour, so one skeleton gives
        // 9:32 with PM or 21:32.
        EXPECT_EQ(
            IcuFormat::localized(at(21, 32), QStringLiteral("jmm"), QString::fromLatin1(clock.locale)), clock.evening);
        EXPECT_EQ(IcuFormat::localized(at(21, 0), QStringLiteral("j"), QString::fromLatin1(clock.locale)), clock.hour);
    }
}

TEST(ShownTimes, EveryPlaceThatShowsATimeUsesTheUsersLocale)
{
    for (const Clock &clock : kClocks) {
        SCOPED_TRACE(clock.locale);
        // Replaces the default locale for one turn of the loop; the calls below are given no
        // locale and have to pick this one up.
        const ScopedIcuLocale locale(clock.locale);
        const bool twelveHour = clock.evening.contains(QStringLiteral("PM"));

        CalendarEvent event;
        event.start = at(21, 32);
        event.end = at(22, 0);
        EXPECT_EQ(event.timeText(), clock.evening);

        StockChart day;
        day.range = ChartRange::day;
        // The points lie inside the session, so the axis must take its ends from the session:
        // 09:30 and not 09:35, 16:00 and not 15:55.
        day.points = {{at(9, 35), 1}, {at(15, 55), 2}};
        day.sessionOpen = at(9, 30);
        day.sessionClose = at(16, 0);
        EXPECT_EQ(StockStyle::axisStart(day), clock.morning);
        EXPECT_EQ(StockStyle::axisEnd(day), clock.afternoon);

        const QString game = IcuFormat::localized(at(21, 32), QString::fromLatin1(SportsClient::kStartSkeleton));
        // The skeleton may bring other parts than the time, so the time is looked for within the
        // text.
        EXPECT_TRUE(game.contains(clock.evening)) << game.toStdString();

        const QString moment = UpdateWords::momentText(at(21, 32), at(12, 0));
        // The words around the time are left open: the day-period mark and the digits are checked
        // separately.
        EXPECT_EQ(moment.contains(QStringLiteral("PM")), twelveHour) << moment.toStdString();
        EXPECT_TRUE(moment.contains(QStringLiteral("9:32")) || moment.contains(QStringLiteral("21:32")))
            << moment.toStdString();
    }
}
