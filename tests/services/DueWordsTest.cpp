// Due words typed at the end of a new task, the local-day arithmetic behind them and the due
// label of a row, in Berlin local time across daylight-saving changes.
#include "NookControllersFixture.h"

#include "core/LocalCalendar.h"

namespace {

using DueWordsTest = NookControllersFixture;

// Expected values can be given in UTC because QDateTime equality compares instants: 09:00 in
// Berlin in summer equals 07:00 UTC.
QDateTime utc(int year, int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC);
}

} // namespace

TEST_F(DueWordsTest, TrailingPhrasesBecomeDueDates)
{
    const QDateTime monday = local(2026, 12, 14, 10, 30);
    // A phrase counts only at the very end, after a space, and with some title left before it. A
    // tab, a closing full stop or a longer word prevents the match. A joining "by", "due" or "on"
    // goes with the phrase unless nothing would remain, so "by tomorrow" keeps "by". Only one
    // phrase is taken: "meet on monday next week" keeps "on monday" and is due seven days on.
    // Today means 23:59, tonight 20:00, and the other phrases 09:00.
    const struct
    {
        const char *text;
        QDateTime now;
        const char *title;
        std::optional<QDateTime> due;
    } cases[] = {
        {"tomorrow", monday, "tomorrow", std::nullopt},
        {"by tomorrow", monday, "by", local(2026, 12, 15, 9)},
        {"Call Mom TOMORROW", monday, "Call Mom", local(2026, 12, 15, 9)},
        {"Call Mom  tomorrow", monday, "Call Mom", local(2026, 12, 15, 9)},
        {"Pay rent by friday", monday, "Pay rent", local(2026, 12, 18, 9)},
        {"Pay rent due friday", monday, "Pay rent", local(2026, 12, 18, 9)},
        {"Send report due next week", monday, "Send report", local(2026, 12, 21, 9)},
        {"meet on monday next week", monday, "meet on monday", local(2026, 12, 21, 9)},
        {"plan today tonight", monday, "plan today", local(2026, 12, 14, 20)},
        {"buy milk by today", monday, "buy milk", local(2026, 12, 14, 23, 59)},
        {"walk on Sunday", monday, "walk", local(2026, 12, 20, 9)},
        // Already past: "tonight" at 21:00 is due at 20:00 that day.
        {"call back tonight", local(2026, 12, 14, 21), "call back", local(2026, 12, 14, 20)},
        {"Call Mom tomorrow.", monday, "Call Mom tomorrow.", std::nullopt},
        {"tomorrow call Mom", monday, "tomorrow call Mom", std::nullopt},
        {"see you tomorrowland", monday, "see you tomorrowland", std::nullopt},
        {"Call Mom\ttomorrow", monday, "Call Mom\ttomorrow", std::nullopt},
        // On the day itself: before 09:00 today, from 09:00 on a week later.
        {"gym monday", local(2026, 12, 14, 8, 59), "gym", local(2026, 12, 14, 9)},
        {"gym monday", local(2026, 12, 14, 9), "gym", local(2026, 12, 21, 9)},
        {"review friday", local(2026, 12, 18, 10), "review", local(2026, 12, 25, 9)},
        {"review friday", local(2026, 12, 18, 8), "review", local(2026, 12, 18, 9)},
        {"party saturday", local(2026, 12, 31, 23, 30), "party", local(2027, 1, 2, 9)},
    };
    for (const auto &c : cases) {
        const auto split = TodoController::parseDue(QString::fromUtf8(c.text), c.now);
        EXPECT_EQ(split.title, QString::fromUtf8(c.title)) << c.text;
        EXPECT_EQ(split.due, c.due) << c.text;
    }
}

TEST_F(DueWordsTest, DayArithmeticKeepsLocalTimeAcrossDaylightSavingChanges)
{
    const struct
    {
        const char *text;
        QDateTime now;
        // Given in UTC so that a wrong offset shows. From Friday 27 March, "next week" is 3 April
        // at 09:00 CEST, or 07:00 UTC; a time worked out with the old CET offset would be 08:00
        // UTC.
        QDateTime dueUtc;
    } cases[] = {
        // The week of the spring change: 09:00 CEST is 07:00 UTC.
        {"x next week", local(2026, 3, 27, 10), utc(2026, 4, 3, 7)},
        {"x friday", local(2026, 3, 27, 10), utc(2026, 4, 3, 7)},
        {"x sunday", local(2026, 3, 27, 10), utc(2026, 3, 29, 7)},
        {"x tomorrow", local(2026, 3, 28, 23, 30), utc(2026, 3, 29, 7)},
        {"x today", local(2026, 3, 29, 1), utc(2026, 3, 29, 21, 59)},
        // The autumn change: 09:00 CET is 08:00 UTC.
        {"x tomorrow", local(2026, 10, 24, 12), utc(2026, 10, 25, 8)},
        {"x next week", local(2026, 10, 20, 12), utc(2026, 10, 27, 8)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TodoController::parseDue(QString::fromLatin1(c.text), c.now).due, c.dueUtc) << c.text;

    // A skipped wall-clock time moves to the next one that exists; of a repeated one the
    // first is taken.
    EXPECT_EQ(LocalCalendar::at(QDate(2026, 3, 29), 2, 30), utc(2026, 3, 29, 1));
    // 02:30 comes twice, at 00:30 UTC in CEST and at 01:30 UTC in CET, and the earlier is
    // expected. 03:30 comes once, already in CET.
    EXPECT_EQ(LocalCalendar::at(QDate(2026, 10, 25), 2, 30), utc(2026, 10, 25, 0, 30));
    EXPECT_EQ(LocalCalendar::at(QDate(2026, 10, 25), 3, 30), utc(2026, 10, 25, 2, 30));
}

TEST_F(DueWordsTest, DueLabelsNameTheDayByDistance)
{
    // A Monday. Labels go by calendar days and not hours, so midnight earlier today is still
    // "Today". Two to six days ahead give the weekday; the seventh day would be another Monday and
    // gets its date instead. Past days also show the date, as does 3 January, without a year.
    const QDateTime now = local(2026, 12, 14, 10, 30);
    const struct
    {
        std::optional<QDateTime> due;
        std::optional<QString> text;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {local(2026, 12, 14, 0, 0), QStringLiteral("Today")},
        {local(2026, 12, 14, 23, 59), QStringLiteral("Today")},
        {local(2026, 12, 15, 9), QStringLiteral("Tomorrow")},
        {local(2026, 12, 16, 0, 0), QStringLiteral("Wed")},
        {local(2026, 12, 17, 9), QStringLiteral("Thu")},
        {local(2026, 12, 20, 23, 59), QStringLiteral("Sun")},
        {local(2026, 12, 21, 9), QStringLiteral("21 Dec")},
        {local(2026, 12, 13, 23, 59), QStringLiteral("13 Dec")},
        {local(2027, 1, 3, 9), QStringLiteral("3 Jan")},
    };
    for (const auto &c : cases) {
        TodoItem item;
        item.dueDate = c.due;
        EXPECT_EQ(item.dueText(now), c.text) << (c.due ? c.due->toString().toStdString() : "none");
    }
}
