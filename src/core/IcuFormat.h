// Date and number text from ICU patterns ("h:mm a", "EEE", "MMM d", "#,##0.00").
// QLocale's pattern letters differ, so user-visible formats always come through here.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace IcuFormat {

// An empty locale or time zone means the system's.
QString date(const QDateTime &when, const QString &pattern, const QString &locale = {}, const QString &timeZoneId = {});
// The locale's medium date and short time ("Dec 14, 2026, 9:45 AM" in en_US).
QString mediumDateShortTime(const QDateTime &when, const QString &locale = {}, const QString &timeZoneId = {});
// The locale's short time alone ("9:45 AM" in en_US, "09:45" in de_DE).
QString shortTime(const QDateTime &when, const QString &locale = {}, const QString &timeZoneId = {});
// The fields `skeleton` names, in the order, marks and clock the locale uses for them: "jmm"
// is the hour and minutes on the locale's 12- or 24-hour clock ("9:45 PM", "21:45"), "j" the
// hour alone ("9 PM", "21 Uhr"), "EEEjmm" the weekday with them.
QString localized(
    const QDateTime &when, const QString &skeleton, const QString &locale = {}, const QString &timeZoneId = {});
// The instant `text` names in `pattern`, read strictly and whole; nothing when it does not read.
std::optional<QDateTime> parseDate(
    const QString &text, const QString &pattern, const QString &locale = {}, const QString &timeZoneId = {});
QString number(double value, const QString &pattern, const QString &locale = {});
// `when` described from `now` in whole words ("5 minutes ago", "in 2 hours"): ICU's relative
// date-time formatter, long style, in the largest unit that fits.
QString relative(const QDateTime &when, const QDateTime &now, const QString &locale = {});
// The locale's own decimal style (its grouping and marks) with the given fraction digits,
// rounded half-even; empty when ICU gives nothing.
QString decimal(double value, int minFractionDigits, int maxFractionDigits, const QString &locale = {});
// A number written in the locale's decimal style ("1,234.5" in English, "1.234,5" in German),
// read whole, surrounding spaces aside; nothing when it does not read or is not finite.
std::optional<double> parseDecimal(const QString &text, const QString &locale = {});
// Whether the locale's calendar counts the day as weekend (Saturday and Sunday in most).
bool isWeekend(const QDate &day, const QString &locale = {});

} // namespace IcuFormat
