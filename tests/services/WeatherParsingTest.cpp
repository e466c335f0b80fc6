// Reading the forecast answer: fallbacks, numbers sent as texts, and the hourly list on a
// fixed clock (past hours, gaps, the cap, daylight, the answer's zone).
#include "services/WeatherController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <unicode/locid.h>

namespace {

// The moment parse() takes as now unless a test passes its own. At 14:20 it lies inside an hour,
// so 14:00 already counts as past and 15:00 is the first whole hour that can be listed.
const QDateTime kNow(QDate(2024, 3, 10), QTime(14, 20), Qt::UTC);

// For tests that expect the answer to parse. EXPECT_TRUE records a failure without leaving the
// test, so a default Forecast is handed back instead of reading a value that is not there; callers
// check the size of hourly before they index it.
WeatherController::Forecast parse(const QJsonObject &root, const QDateTime &now = kNow)
{
    const auto result = WeatherController::parseForecast(JSON(QJsonValue(root)), now);
    EXPECT_TRUE(result);
    return result ? result.value() : WeatherController::Forecast {};
}

// Puts the hourly lists into a copy of root. Its other keys, such as the zone, stay as given,
// while "current" and "hourly" are overwritten.
QJsonObject withHours(const QJsonArray &times, const QJsonArray &temperatures, const QJsonArray &codes,
    const QJsonArray &days = {}, QJsonObject root = {{"timezone", "UTC"}})
{
    // Parsing fails without a current temperature, so each hourly test needs one even though it
    // checks nothing about it.
    root["current"] = QJsonObject {{"temperature_2m", 10}};
    QJsonObject hourly {{"time", times}, {"temperature_2m", temperatures}, {"weather_code", codes}};
    // With no days the key is left out altogether, which is a different answer from one that
    // carries an empty list.
    if (!days.isEmpty())
        hourly["is_day"] = days;
    root["hourly"] = hourly;
    return root;
}

// Pads day and hour to two digits: hour(0, 11) gives "2024-03-11T00:00". The text names no zone,
// so the instant it stands for depends on the zone keys of the answer.
QString hour(int h, int day = 10)
{
    return QStringLiteral("2024-03-%1T%2:00").arg(day, 2, 10, QLatin1Char('0')).arg(h, 2, 10, QLatin1Char('0'));
}

TEST(WeatherParsing, OnlyTheCurrentTemperatureGivesTheFallbacks)
{
    // The daily maximum is there but empty and the minimum is absent; both have to end at the
    // current 7.5.
    const auto f = parse(QJsonObject {{"current", QJsonObject {{"temperature_2m", 7.5}}},
        {"daily", QJsonObject {{"temperature_2m_max", QJsonArray {}}}}});
    EXPECT_EQ(f.temperature, 7.5);
    EXPECT_EQ(f.feelsLike, 7.5);
    EXPECT_EQ(f.high, 7.5);
    EXPECT_EQ(f.low, 7.5);
    EXPECT_EQ(f.windSpeedKmh, 0);
    EXPECT_EQ(f.code, 0);
    EXPECT_TRUE(f.isDay);
    EXPECT_TRUE(f.hourly.isEmpty());
}

TEST(WeatherParsing, NumbersAsTextsAndTheDayFlag)
{
    struct Case
    {
        QJsonValue isDay;
        bool expected;
    };
    // Only 1 means day, as a number or as text, so 2 reads as night. The null value stands for a
    // missing key, which counts as day.
    const Case cases[] = {{1, true}, {0, false}, {2, false}, {QJsonValue(), true}, {"1", true}};
    for (const Case &c : cases) {
        QJsonObject current {{"temperature_2m", "21.5"}, {"weather_code", "3"}};
        if (!c.isDay.isNull())
            current["is_day"] = c.isDay;
        const auto f = parse(QJsonObject {{"current", current}});
        EXPECT_EQ(f.temperature, 21.5);
        EXPECT_EQ(f.code, 3);
        EXPECT_EQ(f.isDay, c.expected);
    }
}

TEST(WeatherParsing, NoCurrentTemperatureFails)
{
    // No "current" at all, then a temperature that is text but no number. Text alone is no
    // failure: "21.5" is read in the test above.
    for (const QJsonObject &root :
        {QJsonObject {}, QJsonObject {{"current", QJsonObject {{"temperature_2m", "warm"}}}}}) {
        const auto result = WeatherController::parseForecast(JSON(QJsonValue(root)), kNow);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), HttpJson::Error::CannotParseResponse);
    }
}

TEST(WeatherParsing, PastHoursAndGapsAreSkipped)
{
    // 14:00 started before 14:20; a null temperature, a null code and an unreadable time are gaps;
    // the lists may be shorter than the times.
    const auto f = parse(withHours({hour(13), hour(14), hour(15), hour(16), "soon", hour(17), hour(18), hour(19)},
        {1, 2, 3, QJsonValue(), 5, 6, 7}, {0, 0, 61, 0, 0, QJsonValue(), 2, 3}, {1, 1, 0, 1, 1, 1}));
    // By position: 13:00 and 14:00 are past, 15:00 is kept, 16:00 has no temperature, "soon" is no
    // time, 17:00 has no code, 18:00 is kept, and 19:00 lies beyond the seven temperatures.
    ASSERT_EQ(f.hourly.size(), 2);
    EXPECT_EQ(f.hourly[0], (HourlyForecast {QDateTime(QDate(2024, 3, 10), QTime(15, 0), Qt::UTC), 3, 61, false}));
    // Beyond the day list counts as daylight.
    EXPECT_EQ(f.hourly[1], (HourlyForecast {QDateTime(QDate(2024, 3, 10), QTime(18, 0), Qt::UTC), 7, 2, true}));
}

TEST(WeatherParsing, AnHourStartingNowIsIncluded)
{
    // The clock stands exactly on the hour, so the comparison with now has to include equality.
    const QDateTime now(QDate(2024, 3, 10), QTime(14, 0), Qt::UTC);
    const auto f = parse(withHours({hour(14)}, {1}, {0}), now);
    ASSERT_EQ(f.hourly.size(), 1);
}

TEST(WeatherParsing, TheListStopsAtTwentyFourUsableHours)
{
    QJsonArray times, temperatures, codes;
    for (int i = 0; i < 30; ++i) {
        // Thirty hours in a row from 15:00 on the 10th. They cross midnight at i = 9, where 24 %
        // 24 gives hour 0 and 10 + 24 / 24 gives day 11.
        times << hour((15 + i) % 24, 10 + (15 + i) / 24);
        // One gap inside the first 24 entries, with each other temperature equal to its index, so
        // the last value tells how far the list was read.
        temperatures << (i == 2 ? QJsonValue() : QJsonValue(i));
        codes << 0;
    }
    const auto f = parse(withHours(times, temperatures, codes));
    ASSERT_EQ(f.hourly.size(), 24);
    // Indices 0 to 24 without 2 make 24 usable hours. If the gap used up a place in the cap, the
    // last would be 23.
    EXPECT_EQ(f.hourly.last().temperature, 24);
}

TEST(WeatherParsing, HoursAreReadInTheAnswersZone)
{
    struct Case
    {
        const char *name;
        QJsonObject root;
        // The UTC time of the first hour still listed, after past ones are dropped. In Berlin
        // 15:00 is 14:00 UTC, before now, so the list begins with 16:00 there; at two hours behind
        // UTC, 15:00 is 17:00 UTC and stays.
        QTime firstUtc;
    };
    // 16:00 in Berlin (UTC+1 in March) is 15:00 UTC; UTC-5 turns 15:00 into 20:00.
    const Case cases[] = {
        {"named zone", {{"timezone", "Europe/Berlin"}, {"utc_offset_seconds", 0}}, QTime(15, 0)},
        {"offset only", {{"utc_offset_seconds", -7200}}, QTime(17, 0)},
        {"unknown name, the offset serves", {{"timezone", "Nowhere/Else"}, {"utc_offset_seconds", -18000}},
            QTime(20, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto f = parse(withHours({hour(15), hour(16)}, {1, 2}, {0, 0}, {}, c.root));
        ASSERT_FALSE(f.hourly.isEmpty());
        EXPECT_EQ(f.hourly.first().date.toUTC().time(), c.firstUtc);
    }
}

TEST(WeatherParsing, HoursReadTheSameUnderAnyLocaleOfTheUser)
{
    // Arabic-Indic digits in Egypt, the Buddhist era in Thailand, Latin digits in Germany.
    const icu::Locale before = icu::Locale::getDefault();
    for (const char *locale : {"ar_EG", "th_TH", "de_DE", "en_US"}) {
        SCOPED_TRACE(locale);
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(locale), status);
        ASSERT_TRUE(U_SUCCESS(status));
        const auto f = parse(withHours({hour(15), hour(16)}, {1, 2}, {0, 0}));
        ASSERT_EQ(f.hourly.size(), 2);
        EXPECT_EQ(f.hourly.first().date, QDateTime(QDate(2024, 3, 10), QTime(15, 0), Qt::UTC));
    }
    // ICU's default locale is shared by the whole process, so tests that run later would otherwise
    // inherit the last one set in the loop.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(before, status);
}

TEST(WeatherConditions, LabelsAndSymbols)
{
    struct Case
    {
        qint64 code;
        const char *label;
        const char *day;
        const char *night;
    };
    // Only 0 and 2 have a night symbol of their own. Codes without a meaning, whether between the
    // known ones (4, 44, 50) or outside them (100, -1), get a dash and the plain cloud.
    const Case cases[] = {
        {0, "Clear", "sun.max.fill", "moon.stars.fill"},
        {2, "Partly Cloudy", "cloud.sun.fill", "cloud.moon.fill"},
        {3, "Overcast", "cloud.fill", "cloud.fill"},
        {48, "Foggy", "cloud.fog.fill", "cloud.fog.fill"},
        {57, "Freezing Drizzle", "cloud.drizzle.fill", "cloud.drizzle.fill"},
        {61, "Rain", "cloud.rain.fill", "cloud.rain.fill"},
        {77, "Snow Grains", "cloud.snow.fill", "cloud.snow.fill"},
        {75, "Snow", "cloud.snow.fill", "cloud.snow.fill"},
        {82, "Rain Showers", "cloud.rain.fill", "cloud.rain.fill"},
        {95, "Thunderstorm", "cloud.bolt.rain.fill", "cloud.bolt.rain.fill"},
        {99, "Thunderstorm with Hail", "cloud.bolt.rain.fill", "cloud.bolt.rain.fill"},
        {4, "\u2014", "cloud.fill", "cloud.fill"},
        {44, "\u2014", "cloud.fill", "cloud.fill"},
        {50, "\u2014", "cloud.fill", "cloud.fill"},
        {100, "\u2014", "cloud.fill", "cloud.fill"},
        {-1, "\u2014", "cloud.fill", "cloud.fill"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(WeatherCondition::label(c.code), QString::fromUtf8(c.label));
        EXPECT_EQ(WeatherCondition::symbol(c.code, true), QString::fromLatin1(c.day));
        EXPECT_EQ(WeatherCondition::symbol(c.code, false), QString::fromLatin1(c.night));
    }
}

TEST(WeatherRecords, EqualityTakesEveryField)
{
    // The place name is nullopt here, which the emptyName case below relies on.
    const WeatherSnapshot base {1, 2, 3, 4, 5, 6, true, std::nullopt,
        {HourlyForecast {QDateTime::fromSecsSinceEpoch(0), 1, 0, true}}, QDateTime::fromSecsSinceEpoch(10)};
    WeatherSnapshot later = base;
    later.fetchedAt = later.fetchedAt.addSecs(1);
    WeatherSnapshot night = base;
    // The change sits inside an element of the list, so equality has to compare the hours
    // themselves and not just their count.
    night.hourly[0].isDay = false;
    WeatherSnapshot emptyName = base;
    // An empty name is still a name that is present, so it must differ from nullopt.
    emptyName.placeName = QString();
    EXPECT_EQ(base, WeatherSnapshot(base));
    EXPECT_NE(base, later);
    EXPECT_NE(base, night);
    EXPECT_NE(base, emptyName);
}

} // namespace
