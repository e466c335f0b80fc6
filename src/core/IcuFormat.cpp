/*
 * Turns instants and numbers into text, and text back into them, by converting the input to ICU's
 * types, running an ICU formatter and converting the result back. ICU reports failure through a
 * UErrorCode, which ends here as an empty string, nullopt or, for weekends, a plain Saturday and
 * Sunday rule. date(), localized() and isWeekend() keep what they build in per-thread caches,
 * while the other functions build theirs on each call. localized() only finds a pattern and leaves
 * the formatting to date().
 */
#include "core/IcuFormat.h"

#include <QHash>
#include <QTimeZone>
#include <cmath>
#include <memory>
#include <unicode/calendar.h>
#include <unicode/decimfmt.h>
#include <unicode/dtptngen.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace IcuFormat {
namespace {

// QString and UnicodeString both hold UTF-16, so the units are copied as they are, with no
// re-encoding. The length is passed along, so an embedded NUL does not end the text.
icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::Locale icuLocale(const QString &locale)
{
    return locale.isEmpty() ? icu::Locale::getDefault() : icu::Locale(locale.toLatin1().constData());
}

// Building a formatter or calendar (the locale's data, the pattern, the zone) costs far more
// than using one, and views ask for the same few on every paint. Each thread keeps its own
// (ICU's are not safe to share), keyed by what built them; a change of the default locale
// drops them all.
template<typename T> class Cache
{
public:
    // The pointer stays owned by the cache and is good only until a later find() or keep() empties
    // it, so callers use it at once and do not store it.
    T *find(const QString &key)
    {
        // An empty locale in a key means the default one, whose name is not part of the key.
        // Without this comparison such entries would go on writing in the former default locale.
        const QByteArray current = icu::Locale::getDefault().getName();
        if (current != m_defaultLocale) {
            m_items.clear();
            m_defaultLocale = current;
        }
        const auto it = m_items.constFind(key);
        return it == m_items.constEnd() ? nullptr : it->get();
    }
    T *keep(const QString &key, std::unique_ptr<T> item)
    {
        // There is no ageing: the 65th distinct key empties the whole map and then goes in alone,
        // which bounds memory when callers bring ever new patterns.
        if (m_items.size() >= kMaxItems)
            m_items.clear();
        // Taken before the move, which leaves `item` null. The object itself does not move when
        // the hash grows, since the hash holds only a pointer to it.
        T *kept = item.get();
        m_items.insert(key, std::shared_ptr<T>(std::move(item)));
        return kept;
    }

private:
    static constexpr qsizetype kMaxItems = 64;
    // shared_ptr because QHash needs values it can copy, which unique_ptr forbids.
    QHash<QString, std::shared_ptr<T>> m_items;
    QByteArray m_defaultLocale;
};

// An empty time zone means the system's.
QString zoneId(const QString &timeZoneId)
{
    return timeZoneId.isEmpty() ? QString::fromUtf8(QTimeZone::systemTimeZoneId()) : timeZoneId;
}

// The caller owns the returned zone; here it always goes straight into an adoptTimeZone() call.
// ICU answers an unknown id with a zone that behaves as GMT, not with null.
icu::TimeZone *icuZone(const QString &timeZoneId)
{
    return icu::TimeZone::createTimeZone(toIcu(zoneId(timeZoneId)));
}

// `made` is a style ICU built (or null), owned from here.
QString inZone(icu::DateFormat *made, const QDateTime &when, const QString &timeZoneId)
{
    std::unique_ptr<icu::DateFormat> format(made);
    if (!format)
        return {};
    // The format takes ownership of the zone, so nothing here deletes it.
    format->adoptTimeZone(icuZone(timeZoneId));
    icu::UnicodeString out;
    format->format(UDate(when.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

// The NUL after each part keeps the borders visible: {"ab", "c"} and {"a", "bc"} would otherwise
// share one key and so one formatter.
QString cacheKey(std::initializer_list<QString> parts)
{
    QString key;
    for (const QString &part : parts)
        key += part + QChar(0);
    return key;
}

} // namespace

QString date(const QDateTime &when, const QString &pattern, const QString &locale, const QString &timeZoneId)
{
    thread_local Cache<icu::SimpleDateFormat> formats;
    // Resolved before the key is made, so an empty id is stored under the system zone's real name
    // and a formatter for one zone is not reused when the system reports another.
    const QString zone = zoneId(timeZoneId);
    const QString key = cacheKey({pattern, locale, zone});
    icu::SimpleDateFormat *format = formats.find(key);
    if (!format) {
        UErrorCode status = U_ZERO_ERROR;
        auto made = std::make_unique<icu::SimpleDateFormat>(toIcu(pattern), icuLocale(locale), status);
        // A failure is not cached: a pattern ICU refuses is tried again on the next call.
        if (U_FAILURE(status))
            return {};
        made->adoptTimeZone(icuZone(zone));
        format = formats.keep(key, std::move(made));
    }
    icu::UnicodeString out;
    format->format(UDate(when.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

QString mediumDateShortTime(const QDateTime &when, const QString &locale, const QString &timeZoneId)
{
    return inZone(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, icuLocale(locale)),
        when, timeZoneId);
}

QString shortTime(const QDateTime &when, const QString &locale, const QString &timeZoneId)
{
    return inZone(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icuLocale(locale)), when, timeZoneId);
}

QString localized(const QDateTime &when, const QString &skeleton, const QString &locale, const QString &timeZoneId)
{
    // The best pattern depends on the skeleton and locale alone, so the zone stays out of this key
    // and one entry serves all zones.
    thread_local Cache<QString> patterns;
    const QString key = cacheKey({skeleton, locale});
    const QString *pattern = patterns.find(key);
    if (!pattern) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(icuLocale(locale), status));
        if (U_FAILURE(status) || !generator)
            return {};
        const icu::UnicodeString best = generator->getBestPattern(toIcu(skeleton), status);
        if (U_FAILURE(status))
            return {};
        pattern = patterns.keep(key, std::make_unique<QString>(fromIcu(best)));
    }
    // `pattern` points into this function's own cache; date() fills a different one, so the
    // pointer stays good during the call.
    return date(when, *pattern, locale, timeZoneId);
}

std::optional<QDateTime> parseDate(
    const QString &text, const QString &pattern, const QString &locale, const QString &timeZoneId)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(toIcu(pattern), icuLocale(locale), status);
    if (U_FAILURE(status))
        return std::nullopt;
    format.adoptTimeZone(icuZone(timeZoneId));
    // Lenient parsing would roll impossible fields over, reading February 30 as a day in March.
    format.setLenient(false);
    format.setBooleanAttribute(UDAT_PARSE_PARTIAL_LITERAL_MATCH, false, status);
    format.setBooleanAttribute(UDAT_PARSE_ALLOW_WHITESPACE, false, status);
    const icu::UnicodeString input = toIcu(text);
    icu::ParsePosition position(0);
    const UDate when = format.parse(input, position);
    // The error index stays -1 unless parsing fails. Stopping early is refused too: with "h:mm a",
    // "9:45 AMx" is read up to index 7 of 8.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
        return std::nullopt;
    // Even strict, ICU lets a text end before the pattern's last literal; the text must be
    // exactly what the pattern writes for that instant.
    icu::UnicodeString written;
    // Writing the instant back also refuses other spellings of it: "09:45 AM" under "h:mm a" comes
    // back as "9:45 AM" and does not match.
    format.format(when, written);
    if (written != input)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(when), Qt::UTC);
}

QString number(double value, const QString &pattern, const QString &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    // The format adopts the symbols, so the bare `new` has an owner. Both constructors report into
    // the same status, and one check covers them.
    icu::DecimalFormat format(toIcu(pattern), new icu::DecimalFormatSymbols(icuLocale(locale), status), status);
    if (U_FAILURE(status))
        return {};
    icu::UnicodeString out;
    format.format(value, out);
    return fromIcu(out);
}

QString relative(const QDateTime &when, const QDateTime &now, const QString &locale)
{
    struct Unit
    {
        double seconds;
        URelativeDateTimeUnit unit;
    };
    // Ordered from largest to smallest, because the loop takes the first unit that fits. Year and
    // month are Gregorian averages: 365.2425 days, and a twelfth of that.
    static constexpr Unit kUnits[] = {{365.2425 * 86400, UDAT_REL_UNIT_YEAR}, {30.436875 * 86400, UDAT_REL_UNIT_MONTH},
        {7 * 86400, UDAT_REL_UNIT_WEEK}, {86400, UDAT_REL_UNIT_DAY}, {3600, UDAT_REL_UNIT_HOUR},
        {60, UDAT_REL_UNIT_MINUTE}};
    // Positive when `when` lies after `now`; the sign is kept to the end, where it chooses between
    // "in" and "ago".
    const double offset = double(now.msecsTo(when)) / 1000;
    // Stays in force when the offset is under a minute and no table entry fits.
    Unit chosen {1, UDAT_REL_UNIT_SECOND};
    for (const Unit &unit : kUnits) {
        if (std::abs(offset) >= unit.seconds) {
            chosen = unit;
            break;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter format(
        icuLocale(locale), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        return {};
    icu::UnicodeString out;
    // Truncation keeps to whole units already passed: -330 seconds picks the minute, gives -5.5,
    // and reads "5 minutes ago", not 6.
    format.formatNumeric(std::trunc(offset / chosen.seconds), chosen.unit, out, status);
    return U_FAILURE(status) ? QString() : fromIcu(out);
}

QString decimal(double value, int minFractionDigits, int maxFractionDigits, const QString &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(icuLocale(locale), status));
    if (U_FAILURE(status) || !format)
        return {};
    format->setMinimumFractionDigits(minFractionDigits);
    // Set after the minimum, so if the two contradict each other the maximum wins and ICU lowers
    // the minimum to it.
    format->setMaximumFractionDigits(maxFractionDigits);
    // Ties go to the even digit: with two digits 0.125 becomes 0.12 and 0.375 becomes 0.38.
    format->setRoundingMode(icu::NumberFormat::kRoundHalfEven);
    icu::UnicodeString out;
    format->format(value, out);
    return fromIcu(out);
}

std::optional<double> parseDecimal(const QString &text, const QString &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(icuLocale(locale), status));
    if (U_FAILURE(status) || !format)
        return std::nullopt;
    const icu::UnicodeString input = toIcu(text.trimmed());
    icu::Formattable result;
    icu::ParsePosition position(0);
    format->parse(input, result, position);
    // An index of 0 means nothing was read; testing it separately also refuses empty text, whose
    // length is 0 as well. "12abc" stops at 2 of 5 and is refused.
    if (position.getIndex() == 0 || position.getIndex() != input.length())
        return std::nullopt;
    status = U_ZERO_ERROR;
    // The parse may yield an integer or a double, and getDouble() converts either. ICU also reads
    // the infinity sign, hence the finite check.
    const double value = result.getDouble(status);
    if (U_FAILURE(status) || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool isWeekend(const QDate &day, const QString &locale)
{
    thread_local Cache<icu::Calendar> calendars;
    icu::Calendar *calendar = calendars.find(locale);
    UErrorCode status = U_ZERO_ERROR;
    if (!calendar) {
        std::unique_ptr<icu::Calendar> made(icu::Calendar::createInstance(icuLocale(locale), status));
        // Qt numbers Saturday 6 and Sunday 7, so without a calendar those two count as the
        // weekend.
        if (U_FAILURE(status) || !made)
            return day.dayOfWeek() >= 6;
        // Noon of the day, so the calendar's own zone cannot move it to a neighbour.
        made->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
        calendar = calendars.keep(locale, std::move(made));
    }
    const UDate noon = UDate(QDateTime(day, QTime(12, 0), QTimeZone::utc()).toMSecsSinceEpoch());
    const bool weekend = calendar->isWeekend(noon, status);
    return U_SUCCESS(status) ? weekend : day.dayOfWeek() >= 6;
}

} // namespace IcuFormat
