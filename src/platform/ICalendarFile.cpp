/*
 * Turns iCalendar text into the list of occurrences that touch a time window, with libical doing
 * the parsing and the rule arithmetic. Parsing first shortens overlong lines, then keeps libical's
 * component tree, which later calls read through borrowed pointers. Expansion goes over the
 * VEVENTs twice: once to read them and collect the occurrences that have a VEVENT of their own,
 * once to produce results, merging rules and extra dates and taking out exceptions. Recurring
 * events draw on a shared budget of steps and CPU time; when it runs out the result is marked
 * incomplete. A separate step closes a text that was cut off in transfer so that it can still be
 * parsed.
 */
#include "platform/ICalendarFile.h"

#include "core/TextBounds.h"
#include "platform/IcalFunctions.h"

#include <QHash>
#include <QSet>
#include <QTimeZone>
#include <algorithm>
#include <mutex>
#include <time.h>

namespace {

// Called only once a text was parsed, which needs the module loaded.
const IcalFunctions &ical()
{
    // Looked up once and kept. ICalendarFile::parse returns before its first use of this when
    // shared() gives null, so the pointer can be dereferenced without a test.
    static const IcalFunctions *const functions = IcalFunctions::shared();
    return *functions;
}

QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

using TextBounds::Kind;

// The zone a property's TZID names: a VTIMEZONE of the file, else libical's built-in zones.
icaltimezone *zoneOf(icalproperty *property, icalcomponent *calendar)
{
    icalparameter *parameter = ical().icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    const char *tzid = parameter ? ical().icalparameter_get_tzid(parameter) : nullptr;
    if (!tzid || !*tzid)
        return nullptr;
    // The file's own definition goes first, so a zone it defines wins over a built-in one of the
    // same name. The built-in zones are then tried by TZID and last by plain location, such as
    // Europe/Berlin. An unknown name gives null, and the time is then read like one without a
    // TZID.
    if (icaltimezone *zone = ical().icalcomponent_get_timezone(calendar, tzid))
        return zone;
    if (icaltimezone *zone = ical().icaltimezone_get_builtin_timezone_from_tzid(tzid))
        return zone;
    return ical().icaltimezone_get_builtin_timezone(tzid);
}

// Dates and floating times are the user's local time; zoned and UTC times are instants.
std::optional<QDateTime> toDateTime(icaltimetype time, icaltimezone *zone)
{
    if (ical().icaltime_is_null_time(time))
        return std::nullopt;
    const QDate date(time.year, time.month, time.day);
    if (!date.isValid())
        return std::nullopt;
    // A whole day becomes local midnight and no zone is applied, as a conversion could move it to
    // the day before or after.
    if (time.is_date)
        return QDateTime(date, QTime(0, 0));
    // A leap second, 23:59:60, becomes 23:59:59, because QTime takes no second above 59.
    const QTime clock(time.hour, time.minute, qMin(time.second, 59));
    if (!clock.isValid())
        return std::nullopt;
    // A UTC time has no TZID parameter; its zone comes with the value itself. The cast is there
    // because the conversion below is given a pointer that is not const.
    if (!zone && time.zone)
        zone = const_cast<icaltimezone *>(time.zone);
    if (zone == ical().icaltimezone_get_utc_timezone())
        return QDateTime(date, clock, QTimeZone::utc()).toLocalTime();
    if (zone) {
        time.zone = nullptr;
        return QDateTime::fromSecsSinceEpoch(qint64(ical().icaltime_as_timet_with_zone(time, zone)));
    }
    // Neither the property nor the value names a zone, so the clock time is taken as local.
    return QDateTime(date, clock);
}

// A moment an EXDATE or RECURRENCE-ID names: a whole day, or an instant.
struct Moment
{
    QDateTime at;
    bool isDate = false;
};

// The property is needed beside the time because its TZID says which zone the time is in. Empty
// when the time is null or not a real date.
std::optional<Moment> momentOf(icalproperty *property, icaltimetype time, icalcomponent *calendar)
{
    const auto at = toDateTime(time, zoneOf(property, calendar));
    if (!at)
        return std::nullopt;
    return Moment {*at, bool(time.is_date)};
}

// How a recurring event's occurrence is told apart: its original start in UTC.
QString occurrenceKey(const QDateTime &start, bool isDate)
{
    // Days are written as they stand. Turning local midnight into UTC would name the wrong day: at
    // UTC+2, midnight on 5 March is 22:00 on 4 March.
    return isDate ? start.date().toString(QStringLiteral("yyyyMMdd"))
                  : start.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

struct Event
{
    // Borrowed from the calendar's tree, so an Event must not outlive the ICalendarFile it was
    // read from.
    icalcomponent *component = nullptr;
    QDateTime start;
    bool isDate = false;
    // The end is the start plus this many days (dates) or seconds (times).
    qint64 length = 0;
    // Unset when the UID is missing or empty; such an event cannot be matched with its changed
    // occurrences.
    std::optional<QString> uid;
    // Set when this VEVENT replaces one occurrence of a series; names the start that it replaces.
    std::optional<Moment> recurrenceId;
};

QDateTime endOf(const Event &event, const QDateTime &start)
{
    // Days are added as calendar days, so an all-day event still ends at midnight when the clocks
    // change in between. Adding 86400 seconds could land an hour off.
    return event.isDate ? start.addDays(event.length) : start.addSecs(event.length);
}

std::optional<Event> readEvent(icalcomponent *component, icalcomponent *calendar)
{
    icalproperty *startProperty = ical().icalcomponent_get_first_property(component, ICAL_DTSTART_PROPERTY);
    if (!startProperty)
        return std::nullopt;
    const icaltimetype rawStart = ical().icalproperty_get_dtstart(startProperty);
    const auto start = toDateTime(rawStart, zoneOf(startProperty, calendar));
    if (!start)
        return std::nullopt;
    Event event;
    event.component = component;
    event.start = *start;
    event.isDate = rawStart.is_date;
    if (icalproperty *endProperty = ical().icalcomponent_get_first_property(component, ICAL_DTEND_PROPERTY)) {
        const icaltimetype rawEnd = ical().icalproperty_get_dtend(endProperty);
        // DTEND is the first moment after the event: a day event from the 5th to the 7th has
        // length 2. If the end cannot be read the length stays 0, and DURATION is not consulted.
        if (const auto end = toDateTime(rawEnd, zoneOf(endProperty, calendar)))
            event.length = event.isDate ? start->date().daysTo(end->date()) : start->secsTo(*end);
    } else if (icalproperty *duration = ical().icalcomponent_get_first_property(component, ICAL_DURATION_PROPERTY)) {
        const qint64 seconds = ical().icaldurationtype_as_int(ical().icalproperty_get_duration(duration));
        // Whole days only for a day event: 36 hours are 129600 seconds, and 129600 / 86400 gives
        // 1.
        event.length = event.isDate ? seconds / 86400 : seconds;
    } else if (event.isDate) {
        event.length = 1; // a date without an end lasts that day
    }
    // An end before the start counts as no length at all, so endOf never returns a time before the
    // start.
    event.length = qMax<qint64>(event.length, 0);
    if (const char *uid = ical().icalcomponent_get_uid(component); uid && *uid)
        event.uid = QString::fromUtf8(uid);
    if (icalproperty *recurrence = ical().icalcomponent_get_first_property(component, ICAL_RECURRENCEID_PROPERTY))
        event.recurrenceId = momentOf(recurrence, ical().icalproperty_get_recurrenceid(recurrence), calendar);
    return event;
}

// A time in the form of `like` (a date, or a time in its zone, UTC or floating).
icaltimetype toIcalTime(const QDateTime &at, const icaltimetype &like, const icaltimezone *zone)
{
    // The result is given in local clock time without a zone, the same reading toDateTime gives to
    // dates and floating times. Of `like` only is_date matters.
    if (like.is_date || !zone) {
        const QDateTime local = at.toLocalTime();
        icaltimetype time = ical().icaltime_null_time();
        time.year = local.date().year();
        time.month = local.date().month();
        time.day = local.date().day();
        time.is_date = like.is_date;
        if (!like.is_date) {
            time.hour = local.time().hour();
            time.minute = local.time().minute();
            time.second = local.time().second();
        }
        return time;
    }
    return ical().icaltime_from_timet_with_zone(time_t(at.toSecsSinceEpoch()), 0, zone);
}

qint64 unitSeconds(icalrecurrencetype_frequency frequency)
{
    switch (frequency) {
    case ICAL_SECONDLY_RECURRENCE:
        return 1;
    case ICAL_MINUTELY_RECURRENCE:
        return 60;
    case ICAL_HOURLY_RECURRENCE:
        return 3600;
    // Not reached from blindWalkTooLong, which tests for a frequency below daily before it calls
    // this.
    default:
        return 86400;
    }
}

bool hasFilters(const icalrecurrencetype &rule)
{
    // libical ends each BY list with ICAL_RECURRENCE_ARRAY_MAX, so finding it in the first place
    // means that the list is empty.
    return rule.by_second[0] != ICAL_RECURRENCE_ARRAY_MAX || rule.by_minute[0] != ICAL_RECURRENCE_ARRAY_MAX
        || rule.by_hour[0] != ICAL_RECURRENCE_ARRAY_MAX || rule.by_day[0] != ICAL_RECURRENCE_ARRAY_MAX
        || rule.by_month_day[0] != ICAL_RECURRENCE_ARRAY_MAX || rule.by_year_day[0] != ICAL_RECURRENCE_ARRAY_MAX
        || rule.by_week_no[0] != ICAL_RECURRENCE_ARRAY_MAX || rule.by_month[0] != ICAL_RECURRENCE_ARRAY_MAX
        || rule.by_set_pos[0] != ICAL_RECURRENCE_ARRAY_MAX;
}

// libical looks for the next match of a filtered rule one frequency unit at a time, inside one
// call we cannot interrupt (a filter that never matches walks to the year 2582). A walk of
// more units than this is refused.
constexpr qint64 kMaxBlindUnits = 200000;
// Per-second rules are walked a day at a time, so one call stays short.
constexpr qint64 kSecondlyChunkSecs = 86400;
// Seeking starts this much early, for zone shifts.
constexpr qint64 kSeekMarginSecs = 2 * 86400;

bool blindWalkTooLong(const icalrecurrencetype &rule, const QDateTime &from, const QDateTime &to)
{
    // A filtered per-minute rule may span 138 days (198720 units) but not 139 (200160). Daily and
    // coarser rules are never refused here, nor are rules without a filter, where each unit walked
    // gives a start that the budget counts.
    return rule.freq < ICAL_DAILY_RECURRENCE && hasFilters(rule)
        && from.secsTo(to) / unitSeconds(rule.freq) > kMaxBlindUnits;
}

// Walks one iterator, adding the starts before `to`. False when the budget ran out.
bool walk(icalrecur_iterator *iterator, const icaltimetype &rawStart, icaltimezone *zone, const QDateTime &to,
    ExpansionBudget &budget, QList<QDateTime> &starts)
{
    // Each call to the iterator costs one step, including the last one that finds the end.
    while (budget.take()) {
        icaltimetype next = ical().icalrecur_iterator_next(iterator);
        if (ical().icaltime_is_null_time(next))
            return true;
        // Dates must stay dates, or toDateTime would read them as clock times and apply the zone.
        next.is_date = rawStart.is_date;
        const auto start = toDateTime(next, zone);
        // The iterator moves forward in time, so the first start at or after `to` ends the walk. A
        // time that cannot be converted ends it as well.
        if (!start || *start >= to)
            return true;
        starts << *start;
    }
    return false;
}

// The starts of one RRULE from near `from` to `to`: seeked there when the rule allows it,
// under an UNTIL no later than the window's end. False when the budget ran out.
bool ruleStarts(const Event &event, icalrecurrencetype rule, const icaltimetype &rawStart, icaltimezone *zone,
    const QDateTime &from, const QDateTime &to, ExpansionBudget &budget, QList<QDateTime> &starts)
{
    // The zone in which limits are written for libical: the TZID's, else the one DTSTART carries
    // (UTC), else null for dates and floating times.
    const icaltimezone *form = zone ? zone : rawStart.zone;
    const bool counted = rule.count > 0;
    if (counted) {
        // COUNT is counted from DTSTART, so the walk starts there.
        if (blindWalkTooLong(rule, event.start, to))
            return false;
        // A rule that libical does not accept adds no starts and is not a failure; the event keeps
        // its DTSTART and what its other properties give.
        icalrecur_iterator *iterator = ical().icalrecur_iterator_new(rule, rawStart);
        if (!iterator)
            return true;
        const bool within = walk(iterator, rawStart, zone, to, budget, starts);
        ical().icalrecur_iterator_free(iterator);
        return within;
    }
    // Kept aside because rule.until is overwritten for each chunk.
    const icaltimetype until = rule.until;
    const qint64 length = event.isDate ? event.length * 86400 : event.length;
    // An event that began before the window may still be running in it, so the walk starts its
    // length earlier. With a length of 3 hours that is 2 days and 3 hours before `from`, but never
    // before DTSTART.
    QDateTime chunkStart = qMax(event.start, from.addSecs(-length - kSeekMarginSecs));
    const QDateTime end = to.addSecs(kSeekMarginSecs);
    // Per-second rules go a day at a time; for others one chunk covers the whole range.
    const qint64 chunkSecs = rule.freq == ICAL_SECONDLY_RECURRENCE ? kSecondlyChunkSecs : chunkStart.secsTo(end);
    while (chunkStart < end) {
        // libical may search for long and find nothing, which costs hardly a step, so the time is
        // also checked before each chunk.
        if (!budget.hasTime())
            return false;
        const QDateTime chunkEnd = qMin(chunkStart.addSecs(chunkSecs), end);
        rule.until = toIcalTime(chunkEnd, rawStart, form);
        // The rule's own UNTIL still holds when it is earlier than the chunk's end.
        if (!ical().icaltime_is_null_time(until) && ical().icaltime_compare(until, rule.until) < 0)
            rule.until = until;
        icalrecur_iterator *iterator = ical().icalrecur_iterator_new(rule, rawStart);
        if (!iterator)
            return true;
        // If libical cannot seek, the iterator walks from DTSTART, and it is that longer walk
        // which has to pass the limit. Starts found again in a later chunk, or on the border of
        // two, are removed by recurrenceStarts.
        if (chunkStart > event.start
            && !ical().icalrecur_iterator_set_start(iterator, toIcalTime(chunkStart, rawStart, form))
            && blindWalkTooLong(rule, event.start, chunkEnd)) {
            ical().icalrecur_iterator_free(iterator);
            return false;
        }
        const bool within = walk(iterator, rawStart, zone, to, budget, starts);
        ical().icalrecur_iterator_free(iterator);
        if (!within)
            return false;
        chunkStart = chunkEnd;
    }
    return true;
}

// Whether a start is one an EXDATE or RECURRENCE-ID names, looked up in constant time.
class MomentSet
{
public:
    explicit MomentSet(const QList<Moment> &moments)
    {
        // Each moment goes in by its day, and a second time either as a whole day or as an exact
        // instant, because contains asks differently for day events and timed ones.
        for (const Moment &moment : moments) {
            m_anyDates.insert(moment.at.date());
            if (moment.isDate)
                m_dates.insert(moment.at.date());
            else
                m_instants.insert(moment.at.toMSecsSinceEpoch());
        }
    }
    bool contains(const QDateTime &start, bool isDate) const
    {
        // A day event is matched by a moment at any time of that day.
        if (isDate)
            return m_anyDates.contains(start.date());
        // A timed event is matched by its exact instant or by a whole day: an EXDATE of just the
        // 5th removes both a 09:00 and a 17:00 start on the 5th.
        return m_dates.contains(start.date()) || m_instants.contains(start.toMSecsSinceEpoch());
    }

private:
    QSet<QDate> m_anyDates;
    QSet<QDate> m_dates;
    QSet<qint64> m_instants;
};

// Every start of a recurring event near [from, to), in time order, without its exceptions.
// Nothing when the budget ran out.
std::optional<QList<QDateTime>> recurrenceStarts(
    const Event &event, icalcomponent *calendar, const QDateTime &from, const QDateTime &to, ExpansionBudget &budget)
{
    // Never null here, as readEvent gives no Event without DTSTART. It is read again because Event
    // holds only the converted time, while libical needs the original form.
    icalproperty *startProperty = ical().icalcomponent_get_first_property(event.component, ICAL_DTSTART_PROPERTY);
    icaltimetype rawStart = ical().icalproperty_get_dtstart(startProperty);
    icaltimezone *zone = zoneOf(startProperty, calendar);
    // Names the zone without shifting the clock, so that the rule is worked out in that zone: a
    // weekly 09:00 stays at 09:00 when summer time begins.
    if (zone)
        rawStart = ical().icaltime_set_timezone(&rawStart, zone);

    // DTSTART is an occurrence in its own right, even where the rule would not produce it. It may
    // lie far outside the window; the caller filters.
    QList<QDateTime> starts {event.start};
    for (icalproperty *rule = ical().icalcomponent_get_first_property(event.component, ICAL_RRULE_PROPERTY); rule;
         rule = ical().icalcomponent_get_next_property(event.component, ICAL_RRULE_PROPERTY)) {
        if (!ruleStarts(event, ical().icalproperty_get_rrule(rule), rawStart, zone, from, to, budget, starts))
            return std::nullopt;
    }
    for (icalproperty *rdate = ical().icalcomponent_get_first_property(event.component, ICAL_RDATE_PROPERTY); rdate;
         rdate = ical().icalcomponent_get_next_property(event.component, ICAL_RDATE_PROPERTY)) {
        // An RDATE may hold a period instead of a time. Only its start is used, and the length is
        // the event's own.
        const icaldatetimeperiodtype value = ical().icalproperty_get_rdate(rdate);
        const icaltimetype time = ical().icaltime_is_null_time(value.time) ? value.period.start : value.time;
        if (const auto start = toDateTime(time, zoneOf(rdate, calendar)))
            starts << *start;
        if (!budget.take())
            return std::nullopt;
    }

    QList<Moment> excluded;
    for (icalproperty *exdate = ical().icalcomponent_get_first_property(event.component, ICAL_EXDATE_PROPERTY); exdate;
         exdate = ical().icalcomponent_get_next_property(event.component, ICAL_EXDATE_PROPERTY)) {
        if (const auto moment = momentOf(exdate, ical().icalproperty_get_exdate(exdate), calendar))
            excluded << *moment;
    }
    // std::unique drops only neighbours that are equal, so the sort has to come first. Duplicates
    // arise when DTSTART also matches its rule, or when two rules or chunks give the same start.
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    const MomentSet excludedSet(excluded);
    // Exceptions are taken out last, so they apply to starts from DTSTART, RRULE and RDATE alike.
    starts.removeIf([&](const QDateTime &start) { return excludedSet.contains(start, event.isDate); });
    return starts;
}

bool isRecurring(icalcomponent *component)
{
    return ical().icalcomponent_get_first_property(component, ICAL_RRULE_PROPERTY)
        || ical().icalcomponent_get_first_property(component, ICAL_RDATE_PROPERTY);
}

CalendarOccurrence occurrence(const Event &event, const QDateTime &start, std::optional<QString> identifier)
{
    CalendarOccurrence result;
    result.eventIdentifier = std::move(identifier);
    result.title = TextBounds::fromCString(ical().icalcomponent_get_summary(event.component), Kind::Name);
    result.start = start;
    result.end = endOf(event, start);
    result.isAllDay = event.isDate;
    result.location = TextBounds::fromCString(ical().icalcomponent_get_location(event.component), Kind::Line);
    result.notes = TextBounds::fromCString(ical().icalcomponent_get_description(event.component), Kind::Paragraph);
    // In strict mode a malformed address gives an invalid QUrl instead of a repaired one.
    if (icalproperty *url = ical().icalcomponent_get_first_property(event.component, ICAL_URL_PROPERTY))
        result.url = QUrl(text(ical().icalproperty_get_url(url)), QUrl::StrictMode);
    return result;
}

bool overlaps(const QDateTime &start, const QDateTime &end, const QDateTime &from, const QDateTime &to)
{
    // The window includes `from` and excludes `to`. For 10:00 to 12:00, an event from 09:00 to
    // 10:00 is out, one from 12:00 is out, and one without length at 10:00 is in.
    if (start >= to)
        return false;
    return end > from || (end == start && start >= from);
}

std::optional<QString> xProperty(icalcomponent *component, const char *name)
{
    for (icalproperty *property = ical().icalcomponent_get_first_property(component, ICAL_X_PROPERTY); property;
         property = ical().icalcomponent_get_next_property(component, ICAL_X_PROPERTY)) {
        // The first property of that name decides, in upper or lower case. Present without a value
        // gives an empty string; absent gives nothing.
        if (qstricmp(ical().icalproperty_get_x_name(property), name) == 0)
            return TextBounds::fromCString(ical().icalproperty_get_x(property), Kind::Name).value_or(QString());
    }
    return std::nullopt;
}

} // namespace

void ICalendarFile::Free::operator()(icalcomponent_impl *component) const
{
    // Freeing the root frees the components below it too, so m_calendar must not be freed on its
    // own.
    ical().icalcomponent_free(component);
}

// Takes over `root`. `calendar` is the same component or one inside its tree, and is only
// borrowed.
ICalendarFile::ICalendarFile(icalcomponent_impl *root, icalcomponent_impl *calendar)
    : m_root(root)
    , m_calendar(calendar)
{
}

ICalendarFile::~ICalendarFile() = default;
ICalendarFile::ICalendarFile(ICalendarFile &&) noexcept = default;
ICalendarFile &ICalendarFile::operator=(ICalendarFile &&) noexcept = default;

std::optional<ICalendarFile> ICalendarFile::parse(const QByteArray &text)
{
    // Without libical's module no file is read (the failed load is logged once).
    if (!IcalFunctions::shared())
        return std::nullopt;
    static std::once_flag quiet;
    // A broken file is an answer to read, never a reason to abort the program.
    std::call_once(quiet, [] { ical().icalerror_set_errors_are_fatal(0); });
    // Cheap test that turns away other content, such as a web page, before libical sees it.
    if (!text.contains("BEGIN:VCALENDAR"))
        return std::nullopt;
    icalcomponent *root = ical().icalparser_parse_string(boundLines(text).constData());
    if (!root)
        return std::nullopt;
    // libical puts several top-level components under a root of its own. Only the first VCALENDAR
    // among them is used.
    icalcomponent *calendar = ical().icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT
        ? root
        : ical().icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT);
    if (!calendar) {
        // No ICalendarFile has taken over the tree yet, so it has to be freed by hand here.
        ical().icalcomponent_free(root);
        return std::nullopt;
    }
    return ICalendarFile(root, calendar);
}

QString ICalendarFile::title() const
{
    return xProperty(m_calendar, "X-WR-CALNAME").value_or(QString()).trimmed();
}

std::optional<QColor> ICalendarFile::colour() const
{
    // The standard property goes first. If its value is not a colour, the Apple one still gets its
    // turn.
    if (icalproperty *colour = ical().icalcomponent_get_first_property(m_calendar, ICAL_COLOR_PROPERTY)) {
        if (auto parsed = colourFromText(text(ical().icalproperty_get_color(colour))))
            return parsed;
    }
    if (const auto apple = xProperty(m_calendar, "X-APPLE-CALENDAR-COLOR"))
        return colourFromText(*apple);
    return std::nullopt;
}

std::optional<QColor> ICalendarFile::colourFromText(const QString &text)
{
    // "#1A2B3CFF" has nine characters and is cut to "#1A2B3C", which drops the opacity. Colour
    // names that Qt knows work as well.
    QString name = text.trimmed();
    // Qt reads eight hex digits as #AARRGGBB; calendars write #RRGGBBAA.
    if (name.size() == 9 && name.startsWith(QLatin1Char('#')))
        name.truncate(7);
    QColor colour = QColor::fromString(name);
    if (!colour.isValid())
        return std::nullopt;
    return colour;
}

// Without steps or time the budget counts as spent from the start, so the first take already
// fails.
ExpansionBudget::ExpansionBudget(qint64 steps, qint64 cpuMs)
    : m_steps(steps)
    , m_cpuLimitNs(cpuMs * 1000000)
    , m_spent(steps <= 0 || cpuMs <= 0)
{
}

ExpansionBudget ExpansionBudget::share(qint64 steps, qint64 cpuMs) const
{
    // A share is capped by what is left here: with 1000 steps of which 900 are used, asking for
    // 500 gives 100. Nothing is deducted until spend is called, so two shares taken before that
    // both see the same rest.
    ExpansionBudget part(qMin(steps, m_steps - m_used), cpuMs);
    part.m_cpuLimitNs = qMin(part.m_cpuLimitNs, m_cpuLimitNs - cpuUsedNs());
    part.m_spent = m_spent || part.m_steps <= 0 || part.m_cpuLimitNs <= 0;
    return part;
}

void ExpansionBudget::spend(const ExpansionBudget &share)
{
    // Adds what the share really used, not what it was allowed.
    m_used += share.m_used;
    m_cpuUsedNs += share.cpuUsedNs();
    if (m_used >= m_steps || cpuUsedNs() >= m_cpuLimitNs)
        m_spent = true;
}

bool ExpansionBudget::take(qint64 steps)
{
    if (m_spent)
        return false;
    // A budget of 100 steps lets 100 through and refuses the next. The clock is read when the
    // count passes a multiple of 256: going from 253 to 263 with steps = 10 leaves 7 in the low
    // byte, which is below 10.
    m_used += steps;
    // The clock is read now and then: it costs more than a step.
    if (m_used > m_steps || ((m_used & 0xff) < steps && cpuUsedNs() >= m_cpuLimitNs))
        m_spent = true;
    return !m_spent;
}

bool ExpansionBudget::hasTime()
{
    // Reads the clock on each call, unlike take, so it suits places reached seldom, such as the
    // start of a chunk.
    if (!m_spent && cpuUsedNs() >= m_cpuLimitNs)
        m_spent = true;
    return !m_spent;
}

void ExpansionBudget::startWalking()
{
    // A negative value means that no walk is running. A second start during a walk keeps the first
    // time, so nothing already measured is lost.
    if (m_walkStartNs < 0)
        m_walkStartNs = threadCpuNs();
}

void ExpansionBudget::stopWalking()
{
    if (m_walkStartNs < 0)
        return;
    // Start and stop have to be called on the same thread, because the clock counts that thread's
    // CPU time only.
    m_cpuUsedNs += threadCpuNs() - m_walkStartNs;
    m_walkStartNs = -1;
}

qint64 ExpansionBudget::cpuUsedNs() const
{
    // Includes the walk still running, so the limit also takes effect in the middle of an event.
    return m_cpuUsedNs + (m_walkStartNs < 0 ? 0 : threadCpuNs() - m_walkStartNs);
}

qint64 ExpansionBudget::threadCpuNs()
{
    timespec now {};
    // CPU time rather than time of day, so waiting while other threads run does not use up the
    // budget.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

ICalendarFile::Expansion ICalendarFile::occurrences(const QDateTime &from, const QDateTime &to) const
{
    // A fresh budget for each call; callers that expand several files can pass a common one to the
    // other overload.
    ExpansionBudget budget(ExpansionBudget::kFileSteps, ExpansionBudget::kFileCpuMs);
    return occurrences(from, to, budget);
}

ICalendarFile::Expansion ICalendarFile::occurrences(
    const QDateTime &from, const QDateTime &to, ExpansionBudget &budget) const
{
    QList<Event> events;
    // Replaced starts by UID, filled completely before the second loop, because a changed
    // occurrence may stand in the file before or after its series.
    QHash<QString, QList<Moment>> overridden;
    for (icalcomponent *component = ical().icalcomponent_get_first_component(m_calendar, ICAL_VEVENT_COMPONENT);
         component; component = ical().icalcomponent_get_next_component(m_calendar, ICAL_VEVENT_COMPONENT)) {
        auto event = readEvent(component, m_calendar);
        if (!event)
            continue;
        if (event->uid && event->recurrenceId)
            overridden[*event->uid] << *event->recurrenceId;
        events << *event;
    }

    Expansion result;
    for (const Event &event : std::as_const(events)) {
        if (event.recurrenceId) {
            // An occurrence moved or changed by its own VEVENT stands on its own times.
            if (overlaps(event.start, endOf(event, event.start), from, to)) {
                std::optional<QString> identifier;
                // Built from the original start, not the new one, so that an occurrence moved from
                // 09:00 to 11:00 keeps the identifier it had in its series.
                if (event.uid)
                    identifier = *event.uid + QLatin1Char('/')
                        + occurrenceKey(event.recurrenceId->at, event.recurrenceId->isDate);
                result.occurrences << occurrence(event, event.start, identifier);
            }
            continue;
        }
        if (!isRecurring(event.component)) {
            if (overlaps(event.start, endOf(event, event.start), from, to))
                result.occurrences << occurrence(event, event.start, event.uid);
            continue;
        }
        // Only recurring events are left out once the budget is spent; single events and changed
        // occurrences cost nothing and are still listed.
        if (budget.isSpent()) {
            result.complete = false;
            continue;
        }
        budget.startWalking();
        const auto starts = recurrenceStarts(event, m_calendar, from, to, budget);
        budget.stopWalking();
        // An event whose expansion was broken off gives none of its starts, rather than a list
        // with gaps.
        if (!starts) {
            result.complete = false;
            continue;
        }
        const MomentSet replaced(event.uid ? overridden.value(*event.uid) : QList<Moment>());
        for (const QDateTime &start : *starts) {
            // The starts reach beyond the window because of the seek margin and DTSTART. Those
            // that a VEVENT of their own replaces are skipped here, even when that one was moved
            // out of the window.
            if (!overlaps(start, endOf(event, start), from, to) || replaced.contains(start, event.isDate))
                continue;
            std::optional<QString> identifier;
            if (event.uid)
                identifier = *event.uid + QLatin1Char('/') + occurrenceKey(start, event.isDate);
            result.occurrences << occurrence(event, start, identifier);
        }
    }
    return result;
}

namespace {

// Bytes a content line keeps for a value of `kind`: eight for each character kept, room for
// the longest UTF-8 character escaped. (A name of clusters longer than that, emoji joined into
// families, keeps fewer of them.)
qsizetype lineBytes(Kind kind)
{
    return TextBounds::maxClusters(kind) * 8;
}

// The bound of the content line starting at `at`, by its property's name.
qsizetype lineBytesAt(const QByteArray &text, qsizetype at)
{
    static constexpr std::pair<const char *, Kind> kKinds[]
        = {{"SUMMARY", Kind::Name}, {"X-WR-CALNAME", Kind::Name}, {"LOCATION", Kind::Line}};
    qsizetype end = at;
    // A name ends at a colon or, before parameters, at a semicolon. The search stops after 17
    // bytes, which is enough as the longest name in the table has 12; longer names get the
    // Paragraph bound.
    while (end < text.size() && end - at <= 16 && text.at(end) != ':' && text.at(end) != ';')
        ++end;
    const QByteArrayView name(text.constData() + at, end - at);
    for (const auto &[known, kind] : kKinds) {
        if (name.compare(QByteArrayView(known), Qt::CaseInsensitive) == 0)
            return lineBytes(kind);
    }
    return lineBytes(Kind::Paragraph);
}

// Where a line's content may end at or before `at`: never inside a UTF-8 sequence, and never
// after half an escape.
qsizetype cutPoint(const QByteArray &text, qsizetype contentStart, qsizetype at)
{
    // UTF-8 continuation bytes have the form 10xxxxxx. Stepping back over them reaches the
    // character's first byte, so the whole character is left out.
    while (at > contentStart && (static_cast<unsigned char>(text.at(at)) & 0xc0) == 0x80)
        --at;
    qsizetype backslashes = 0;
    while (at - backslashes > contentStart && text.at(at - backslashes - 1) == '\\')
        ++backslashes;
    // Backslashes pair up from the left: after two, an escape is complete; after three, the last
    // one has lost its partner and goes too.
    return backslashes % 2 ? at - 1 : at;
}

} // namespace

QByteArray ICalendarFile::boundLines(const QByteArray &text)
{
    QByteArray bounded;
    qsizetype copied = 0; // bytes of `text` accounted for in `bounded`
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype bound = lineBytesAt(text, at);
        qsizetype kept = 0;
        // Stays -1 while the line is within its bound.
        qsizetype cut = -1;
        qsizetype line = at;
        bool first = true;
        // One physical line at a time: a line starting with a space or tab continues the last.
        for (;;) {
            const qsizetype newline = text.indexOf('\n', line);
            const qsizetype next = newline < 0 ? text.size() : newline + 1;
            // The space or tab that marks a continuation is not content and is not counted.
            const qsizetype contentStart = first ? line : line + 1;
            qsizetype contentEnd = newline < 0 ? text.size() : newline;
            if (contentEnd > contentStart && text.at(contentEnd - 1) == '\r')
                --contentEnd;
            const qsizetype length = qMax<qsizetype>(0, contentEnd - contentStart);
            // Holds only for the physical line that crosses the bound. With a bound of 100 and
            // pieces of 75 and 74 bytes, the cut falls 25 bytes into the second. The loop still
            // runs on to find where the folded line ends.
            if (cut < 0 && kept + length > bound)
                cut = cutPoint(text, contentStart, contentStart + (bound - kept));
            kept += length;
            line = next;
            first = false;
            if (line >= text.size() || (text.at(line) != ' ' && text.at(line) != '\t'))
                break;
        }
        if (cut >= 0) {
            if (bounded.isNull())
                bounded.reserve(text.size());
            // Copies what has gathered since the last cut and ends the shortened line; moving
            // `copied` to the next line skips the rest, continuations included.
            bounded.append(text.constData() + copied, cut - copied).append("\r\n");
            copied = line;
        }
        at = line;
    }
    // Nothing was cut, so the text is returned as it came, without building a copy.
    if (bounded.isNull())
        return text;
    return bounded.append(text.constData() + copied, text.size() - copied);
}

QByteArray ICalendarFile::cutToWholeEvents(const QByteArray &start)
{
    static const QByteArray kEventEnd = "END:VEVENT";
    qsizetype end = -1;
    for (qsizetype at = start.lastIndexOf(kEventEnd); at >= 0; at = start.lastIndexOf(kEventEnd, at - 1)) {
        // Only a line of its own ends an event (a folded or quoted text may hold the words).
        const bool lineStart = at == 0 || start.at(at - 1) == '\n';
        const qsizetype after = at + kEventEnd.size();
        const qsizetype lineEnd = start.indexOf('\n', after);
        // The line must also be finished: a text that breaks off right after the words, with no
        // newline, does not count as having ended the event.
        if (lineStart && lineEnd >= 0 && start.mid(after, lineEnd - after).trimmed().isEmpty()) {
            end = lineEnd + 1;
            break;
        }
        // Needed because lastIndexOf takes -1 as the last position, so going on from 0 would start
        // the search again from the end.
        if (at == 0)
            break;
    }
    if (end < 0) {
        // No whole event: the calendar's own lines up to the last whole line.
        end = start.lastIndexOf('\n') + 1;
        // An event that began but did not end is left out, as the closing line added below would
        // otherwise stand inside it.
        const qsizetype firstEvent = start.indexOf("BEGIN:VEVENT");
        if (firstEvent >= 0)
            end = qMin(end, firstEvent);
    }
    return start.left(end) + "END:VCALENDAR\r\n";
}
