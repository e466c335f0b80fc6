/*
 * Fixed inputs with literal expected answers check the text and time helpers: seconds relative to
 * 2001, cutting by grapheme cluster, ICU formatting and weekends, and new UUID text. The tests
 * stand apart from each other, but one of them changes ICU's process-wide default locale and puts
 * the old one back at its end.
 */
#include "core/Graphemes.h"
#include "core/IcuFormat.h"
#include "core/ReferenceDate.h"
#include "core/Uuid.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <unicode/locid.h>

TEST(ReferenceDate, CountsSecondsFromTheStartOf2001Utc)
{
    const QDateTime start(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_DOUBLE_EQ(ReferenceDate::fromDateTime(start), 0.0);
    // The Unix epoch lies 31 years earlier, 11323 days with the eight leap days: 11323 × 86400 =
    // 978307200. Dates before 2001 are therefore negative, not refused.
    EXPECT_DOUBLE_EQ(ReferenceDate::fromDateTime(QDateTime::fromSecsSinceEpoch(0, Qt::UTC)), -978307200.0);
    // One day and half a second. A half is exact in binary, so the way back can be compared with
    // plain equality.
    const QDateTime later = start.addMSecs(86400500);
    EXPECT_DOUBLE_EQ(ReferenceDate::fromDateTime(later), 86400.5);
    EXPECT_EQ(ReferenceDate::toDateTime(86400.5), later);
}

TEST(Graphemes, CountAndCutByClusterNotCodeUnit)
{
    const QString family = QString::fromUtf8("👨‍👩‍👧"); // one cluster, eight code units
    const QString accented = QString::fromUtf8("e\u0301"); // e + combining accent
    // Five clusters (a, b, family, accented e, z) in 2 + 8 + 2 + 1 = 13 code units, so counting or
    // cutting by code unit would give other answers below.
    const QString text = QStringLiteral("ab") + family + accented + QStringLiteral("z");
    EXPECT_EQ(Graphemes::count(text), 5);
    EXPECT_EQ(Graphemes::prefix(text, 3), QStringLiteral("ab") + family);
    EXPECT_EQ(Graphemes::suffix(text, 2), accented + QStringLiteral("z"));
    // Asking for more clusters than there are gives the whole text.
    EXPECT_EQ(Graphemes::prefix(text, 99), text);
    EXPECT_EQ(Graphemes::prefix(text, 0), QString());
    EXPECT_EQ(Graphemes::count(QString()), 0);
}

TEST(IcuFormat, UsesIcuPatternLetters)
{
    const QDateTime when(QDate(2026, 12, 14), QTime(17, 5), Qt::UTC);
    const std::tuple<const char *, const char *> cases[] = {
        { "h:mm a", "5:05 PM" }, { "EEE", "Mon" }, { "MMM d", "Dec 14" }, { "HH:mm", "17:05" }, { "yyyy-MM-dd", "2026-12-14" },
    };
    for (const auto &[pattern, expected] : cases)
        EXPECT_EQ(IcuFormat::date(when, pattern, "en_US", "UTC"), QString::fromUtf8(expected)) << pattern;
    // Berlin is one hour ahead of UTC in December.
    EXPECT_EQ(IcuFormat::date(when, "HH:mm", "en_US", "Europe/Berlin"), "18:05");
    EXPECT_EQ(IcuFormat::number(1234.5, "#,##0.00", "en_US"), "1,234.50");
    // The comma and point in the pattern only mark positions; the locale supplies the signs, so
    // the same pattern swaps them for German.
    EXPECT_EQ(IcuFormat::number(1234.5, "#,##0.00", "de_DE"), "1.234,50");
}

TEST(IcuFormat, RepeatedAsksFollowAChangeOfTheDefaultLocaleAndTheZoneAskedFor)
{
    // Formatters and calendars are kept between calls: each answer must still be the one a
    // freshly built formatter gives for the locale and zone of that call.
    const icu::Locale original = icu::Locale::getDefault();
    const QDateTime when(QDate(2026, 12, 18), QTime(17, 5), Qt::UTC); // a Friday
    UErrorCode status = U_ZERO_ERROR;
    struct Step
    {
        const char *defaultLocale;
        const char *zone;
        const char *weekday;
        const char *time;
    };
    // Each step changes either the locale or the zone, and the last repeats the first, so a kept
    // formatter that ignores one of the two gives a wrong row. Tokyo is nine hours ahead: Friday
    // 17:05 becomes Saturday 02:05.
    const Step steps[] = {
        {"en_US", "UTC", "Friday", "17:05"},
        {"de_DE", "UTC", "Freitag", "17:05"},
        {"de_DE", "Asia/Tokyo", "Samstag", "02:05"},
        {"en_US", "Asia/Tokyo", "Saturday", "02:05"},
        {"en_US", "UTC", "Friday", "17:05"},
    };
    for (const Step &step : steps) {
        icu::Locale::setDefault(icu::Locale(step.defaultLocale), status);
        EXPECT_EQ(IcuFormat::date(when, "EEEE", {}, step.zone), QString::fromUtf8(step.weekday)) << step.defaultLocale;
        EXPECT_EQ(IcuFormat::date(when, "HH:mm", {}, step.zone), QString::fromUtf8(step.time)) << step.zone;
    }
    // A Friday is a weekday in the United States and part of the weekend in Israel.
    const QDate friday = when.date();
    // If both countries agreed, the loop below would pass even with a calendar kept from the wrong
    // locale.
    ASSERT_NE(IcuFormat::isWeekend(friday, "en_US"), IcuFormat::isWeekend(friday, "he_IL"));
    for (const char *locale : {"en_US", "he_IL", "en_US"}) {
        icu::Locale::setDefault(icu::Locale(locale), status);
        EXPECT_EQ(IcuFormat::isWeekend(friday), IcuFormat::isWeekend(friday, locale)) << locale;
    }
    // Tests that run later in the same process would otherwise inherit the last locale of the
    // loop.
    icu::Locale::setDefault(original, status);
}

TEST(Uuid, TextIsUpperCaseWithoutBraces)
{
    const QString text = Uuid::newText();
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(text).hasMatch())
        << text.toStdString();
    EXPECT_NE(text, Uuid::newText());
}
