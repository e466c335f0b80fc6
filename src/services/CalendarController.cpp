/*
 * Loads calendar occurrences from the platform's store and publishes them as events grouped by
 * local day. The timer, a change in the store and a granted access request lead to reload, which
 * copies the settings, runs fetch on a one-thread pool and has the result queued back to fetched
 * on the controller's own thread. The published members are therefore touched on that thread
 * alone, while fetch works on its arguments. m_isFetching and m_needsRefetch fold overlapping
 * requests together, and m_isPreviewing shuts out both new fetches and late results. The rest
 * finds meeting links and starts the calendar application.
 */
#include "services/CalendarController.h"

#include "core/DecimalText.h"
#include "core/Log.h"
#include "core/Polling.h"
#include "core/Publish.h"
#include "core/SystemColours.h"
#include "core/WallClock.h"
#include "platform/AppLauncher.h"
#include "platform/CalendarStore.h"
#include "platform/Platform.h"
#include "services/Settings.h"

#include <QPointer>
#include <QRegularExpression>
#include <algorithm>

namespace {

double secondsSince1970(const QDateTime &time)
{
    return double(time.toMSecsSinceEpoch()) / 1000.0;
}

// Plain Unicode order: code points of the canonically composed forms, case-sensitive.
bool titleBefore(const QString &a, const QString &b)
{
    // Composing first makes an e followed by a combining accent equal to the single letter é. Code
    // points are compared because UTF-16 units would put surrogate pairs before U+E000 to U+FFFF.
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

// The occurrence must have a start, which is read unchecked here; fetch skips those without one. A
// missing end becomes the start, giving an event of no length.
CalendarEvent makeEvent(const CalendarOccurrence &occurrence)
{
    CalendarEvent event;
    event.title = occurrence.title.value_or(QStringLiteral("Untitled"));
    event.start = *occurrence.start;
    event.end = occurrence.end.value_or(*occurrence.start);
    event.isAllDay = occurrence.isAllDay;
    event.color = occurrence.calendarColour.value_or(CalendarEvent::systemBlue());
    event.location = occurrence.location;
    event.meetingURL = CalendarController::meetingURL(occurrence);
    event.eventIdentifier = occurrence.eventIdentifier;
    if (occurrence.eventIdentifier) {
        event.id = *occurrence.eventIdentifier;
    } else {
        const QDateTime dayStart(occurrence.start->date(), QTime(0, 0));
        // Built from the content, so the same occurrence gets the same id at each fetch. Lunch at
        // noon UTC on 2 January 1970, held in UTC on a machine set to UTC, joins 86400, Lunch and
        // 129600. An absent title adds nothing here, not "Untitled".
        event.id = DecimalText::shortest(secondsSince1970(dayStart)) + QLatin1Char('-')
            + occurrence.title.value_or(QString()) + QLatin1Char('-')
            + DecimalText::shortest(secondsSince1970(*occurrence.start));
    }
    return event;
}

} // namespace

CalendarController::CalendarController()
    : m_store(Platform::shared().get<CalendarStore>())
{
    m_pool.setMaxThreadCount(1);
    m_store.setChangeHandler([this] { m_storeChanged.schedule(0, [this] { reload(); }); });
    Polling::every(m_refreshTimer, Scheduler::shared(), kRefreshIntervalMs, [this] { reload(); });
    // A main-thread task of its own, so building the controller publishes nothing yet.
    QMetaObject::invokeMethod(
        this, [this] { requestAccess(); }, Qt::QueuedConnection);
}

CalendarController::~CalendarController()
{
    // A running fetch still uses this object and the store, so it has to finish before either can
    // go. A result already queued for this object is discarded by Qt when the object is destroyed.
    m_pool.waitForDone();
    // Only a store that is still the platform's own is alive to be told.
    Platform &platform = Platform::shared();
    if (platform.has<CalendarStore>() && &platform.get<CalendarStore>() == &m_store)
        m_store.setChangeHandler({});
}

QList<CalendarEvent> CalendarController::events(const QDateTime &when) const
{
    return events(when.toLocalTime().date());
}

QMap<QDate, int> CalendarController::eventCounts() const
{
    QMap<QDate, int> counts;
    for (auto it = m_eventsByDay.cbegin(); it != m_eventsByDay.cend(); ++it)
        counts.insert(it.key(), int(it.value().size()));
    return counts;
}

void CalendarController::requestAccess()
{
    const bool granted = m_store.requestAccess();
    publish(*this, m_authorized, granted, &CalendarController::authorizedChanged);
    if (m_authorized)
        reload();
}

void CalendarController::reload()
{
    if (!m_authorized || m_isPreviewing)
        return;
    if (m_isFetching) {
        // However many requests arrive during a fetch, they leave one flag and so cause one
        // further fetch, which reads the settings afresh.
        m_needsRefetch = true;
        return;
    }
    m_isFetching = true;
    const Settings &settings = Settings::shared();
    // The settings and the clock are read here and captured by value, so the worker touches
    // neither and a change made meanwhile cannot mix into a running fetch.
    const QStringList chosen = settings.selectedCalendars();
    const bool showAllDay = settings.calendarShowAllDay();
    const bool showPast = settings.calendarShowPastEvents();
    const QDateTime now = WallClock::current();
    // Subscriptions that are due start downloading; their arrival reloads again.
    m_store.refresh();
    const CalendarStore *store = &m_store;
    m_pool.start([this, store, chosen, showAllDay, showPast, now] {
        Snapshot snapshot = fetch(*store, chosen, showAllDay, showPast, now);
        QMetaObject::invokeMethod(
            this, [this, snapshot = std::move(snapshot)] { fetched(snapshot); }, Qt::QueuedConnection);
    });
}

void CalendarController::fetched(const Snapshot &snapshot)
{
    m_isFetching = false;
    // A preview may have begun while the fetch ran; its result is then dropped, but m_isFetching
    // is cleared all the same.
    if (!m_isPreviewing) {
        publish(*this, m_eventsByDay, snapshot.eventsByDay, &CalendarController::eventsByDayChanged);
        publish(*this, m_available, snapshot.available, &CalendarController::availableChanged);
        publish(*this, m_lastLoaded, std::optional<QDateTime>(WallClock::current()),
            &CalendarController::lastLoadedChanged);
    }
    if (m_needsRefetch) {
        m_needsRefetch = false;
        reload();
    }
}

CalendarController::Snapshot CalendarController::fetch(
    const CalendarStore &store, const QStringList &chosen, bool showAllDay, bool showPast, const QDateTime &now)
{
    const QDate today = now.toLocalTime().date();
    // With today at 22 March, the store is asked for 1 March 00:00 to 12 April 00:00, local time.
    const QDate first = today.addDays(-kWindowDays);
    const QDate last = today.addDays(kWindowDays);
    if (!first.isValid() || !last.isValid())
        return {};

    Snapshot snapshot;
    std::optional<QStringList> only;
    // An empty choice is passed on as no filter at all, not as a list that matches nothing.
    if (!chosen.isEmpty())
        only = chosen;
    // Events first: expanding them is what tells whether a calendar is shown only in part.
    const QList<CalendarOccurrence> occurrences
        = store.events(QDateTime(first, QTime(0, 0)), QDateTime(last, QTime(0, 0)), only);
    for (const CalendarInfo &calendar : store.calendars())
        snapshot.available << CalendarChoice {calendar.identifier, calendar.title,
            calendar.colour.value_or(CalendarEvent::systemBlue()), calendar.note.value_or(QString())};

    const QDateTime cutoff = now;
    for (const CalendarOccurrence &occurrence : occurrences) {
        if (!occurrence.start)
            continue;
        if (occurrence.isAllDay && !showAllDay)
            continue;
        // An event is filed under the local day it starts on and no other, even when it runs past
        // midnight.
        const QDate day = occurrence.start->toLocalTime().date();
        // Hides what has ended today; earlier days keep their events. At 14:00 an event that ended
        // at 13:30 goes, while one ending at 14:00 exactly stays, as do all-day events. Without an
        // end, the start is compared.
        if (!showPast && !occurrence.isAllDay && day == today && occurrence.end.value_or(*occurrence.start) < cutoff)
            continue;
        snapshot.eventsByDay[day] << makeEvent(occurrence);
    }
    for (QList<CalendarEvent> &events : snapshot.eventsByDay)
        sortDay(events);
    return snapshot;
}

void CalendarController::sortDay(QList<CalendarEvent> &events)
{
    // Events equal in all three respects keep the order the store gave them.
    std::stable_sort(events.begin(), events.end(), [](const CalendarEvent &a, const CalendarEvent &b) {
        if (a.isAllDay != b.isAllDay)
            return a.isAllDay;
        if (a.start != b.start)
            return a.start < b.start;
        return titleBefore(a.title, b.title);
    });
}

bool CalendarController::isMeetingLink(const QUrl &url)
{
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        return false;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return false;
    for (const char *listed : kMeetingHosts) {
        const QString known = QString::fromLatin1(listed);
        // The added dot makes the match stop at a label: us02web.zoom.us counts, notzoom.us does
        // not.
        if (host == known || host.endsWith(QLatin1Char('.') + known))
            return true;
    }
    return false;
}

// The occurrence's own link wins if it is a meeting link; otherwise the notes are searched before
// the location and the first match is taken.
std::optional<QUrl> CalendarController::meetingURL(const CalendarOccurrence &occurrence)
{
    if (occurrence.url && isMeetingLink(*occurrence.url))
        return occurrence.url;
    QStringList parts;
    for (const auto &part : {occurrence.notes, occurrence.location}) {
        if (part && !part->isEmpty())
            parts << *part;
    }
    // The space keeps a link at the end of the notes from running into the location.
    const QString text = parts.join(QLatin1Char(' '));
    if (text.isEmpty())
        return std::nullopt;
    // Only links written out with https://; bare host names never count.
    static const QRegularExpression link(
        QStringLiteral("https://[^\\s<>\"']+"), QRegularExpression::CaseInsensitiveOption);
    for (auto it = link.globalMatch(text); it.hasNext();) {
        QString candidate = it.next().captured();
        while (!candidate.isEmpty() && QStringLiteral(".,;:!?)]}").contains(candidate.back()))
            candidate.chop(1);
        // Strict parsing turns a malformed candidate into an invalid URL, which isMeetingLink
        // rejects, and the search goes on to the next one.
        const QUrl url(candidate, QUrl::StrictMode);
        if (isMeetingLink(url))
            return url;
    }
    return std::nullopt;
}

void CalendarController::openEvent(const CalendarEvent &)
{
    openCalendarApp();
}

void CalendarController::openCalendarApp()
{
    const QString application = m_store.calendarApplication();
    if (application.isEmpty()) {
        Log::info(QStringLiteral("No calendar application is set up for text/calendar on this system."));
        return;
    }
    if (!Platform::shared().get<AppLauncher>().open(application))
        Log::info(QStringLiteral("The calendar application %1 could not be started.").arg(application));
}

void CalendarController::applyPreview(bool authorized, const EventsByDay &eventsByDay)
{
    // Set before anything is published, so a reload set off by one of the signals below returns at
    // once. Nothing in this class clears it again.
    m_isPreviewing = true;
    m_needsRefetch = false;
    m_refreshTimer.cancel();
    publish(*this, m_authorized, authorized, &CalendarController::authorizedChanged);
    publish(*this, m_eventsByDay, eventsByDay, &CalendarController::eventsByDayChanged);
    publish(
        *this, m_lastLoaded, std::optional<QDateTime>(WallClock::current()), &CalendarController::lastLoadedChanged);
}

void CalendarController::applyFixture()
{
    const QDateTime today = WallClock::current().date().startOfDay();
    struct Sample
    {
        int dayOffset;
        const char *title;
        int startHour;
        int lengthSeconds;
        QRgb colour;
        const char *meetingLink;
    };
    static constexpr Sample kSamples[] = {
        {0, "Design review", 10, 3600, SystemColour::red, "https://meet.google.com/abc-defg-hij"},
        {1, "Stand-up", 9, 900, SystemColour::blue, nullptr},
        {1, "1:1 check-in", 14, 3600, SystemColour::purple, nullptr},
        {-2, "Retro", 16, 3600, SystemColour::orange, nullptr},
    };
    EventsByDay byDay;
    // These lists do not pass through sortDay, so samples of the same day must stand in the table
    // in order of start, as 9:00 and 14:00 do for tomorrow.
    for (const Sample &sample : kSamples) {
        const QDateTime day = today.addDays(sample.dayOffset);
        CalendarEvent event;
        event.title = QString::fromUtf8(sample.title);
        event.start = day.addSecs(qint64(sample.startHour) * 3600);
        event.end = event.start.addSecs(sample.lengthSeconds);
        // The start in the id keeps the ids of different days apart.
        event.id = event.title + QLatin1Char('-') + DecimalText::shortest(secondsSince1970(event.start));
        event.color = QColor(sample.colour);
        if (sample.meetingLink)
            event.meetingURL = QUrl(QString::fromLatin1(sample.meetingLink));
        byDay[day.date()].append(event);
    }
    applyPreview(true, byDay);
}
