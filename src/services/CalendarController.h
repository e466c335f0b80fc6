// The one source of calendar events: the events of 21 days either side of today grouped by
// the local day they start on, the user's calendars, a refresh every 120 s and on every
// change of the store, and opening the calendar application.
#pragma once

#include "core/SharedInstance.h"
#include "core/TaskSlot.h"
#include "services/CalendarEvent.h"

#include <QDate>
#include <QMap>
#include <QObject>
#include <QThreadPool>
#include <optional>

class CalendarStore;
struct CalendarOccurrence;

class CalendarController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarController)

public:
    using EventsByDay = QMap<QDate, QList<CalendarEvent>>; // keyed by the local day

    static constexpr qint64 kRefreshIntervalMs = 120000;
    static constexpr int kWindowDays = 21;
    // The video-meeting services whose links become "Join": a link counts when it is https and
    // its host is one of these or ends with "." and one of these.
    static constexpr const char *kMeetingHosts[]
        = {"zoom.us", "meet.google.com", "teams.microsoft.com", "webex.com", "whereby.com"};

    struct Snapshot
    {
        EventsByDay eventsByDay;
        QList<CalendarChoice> available;
    };

    static CalendarController &shared() { return SharedInstance<CalendarController>::get(); }
    static void resetSharedForTesting() { SharedInstance<CalendarController>::resetForTesting(); }

    ~CalendarController() override;

    bool authorized() const { return m_authorized; }
    const EventsByDay &eventsByDay() const { return m_eventsByDay; }
    const QList<CalendarChoice> &available() const { return m_available; }
    std::optional<QDateTime> lastLoaded() const { return m_lastLoaded; }
    bool hasLoaded() const { return m_lastLoaded.has_value(); }
    bool isFetching() const { return m_isFetching; }
    bool isPreviewing() const { return m_isPreviewing; }

    // The events of the local day that holds `when`; empty when there are none.
    QList<CalendarEvent> events(const QDateTime &when) const;
    QList<CalendarEvent> events(const QDate &day) const { return m_eventsByDay.value(day); }
    QMap<QDate, int> eventCounts() const;

    // Asks the store (no one is asked on Linux), publishes the answer and reloads when granted.
    void requestAccess();
    // Starts one fetch off the main thread, or one more after the running one.
    void reload();
    // No calendar program on Linux opens a single event by address: this opens the program.
    void openEvent(const CalendarEvent &event);
    // The user's application for text/calendar; with none, one log line.
    void openCalendarApp();
    // From here on the given state stays: no fetch, late results dropped.
    void applyPreview(bool authorized, const EventsByDay &eventsByDay);
    // The render fixture: a meeting today, two events tomorrow and one two days ago.
    void applyFixture();

    // One query of the store; runs off the main thread.
    static Snapshot fetch(
        const CalendarStore &store, const QStringList &chosen, bool showAllDay, bool showPast, const QDateTime &now);
    static std::optional<QUrl> meetingURL(const CalendarOccurrence &occurrence);
    static bool isMeetingLink(const QUrl &url);
    // The stable order of one day: all-day first, then by start, then by title in code points.
    static void sortDay(QList<CalendarEvent> &events);

Q_SIGNALS:
    // Fires before any published state changes.
    void willChange();
    void authorizedChanged();
    void eventsByDayChanged();
    void availableChanged();
    void lastLoadedChanged();

private:
    friend class SharedInstance<CalendarController>;
    CalendarController();

    void fetched(const Snapshot &snapshot);

    CalendarStore &m_store;
    bool m_authorized = false;
    EventsByDay m_eventsByDay;
    QList<CalendarChoice> m_available;
    std::optional<QDateTime> m_lastLoaded;
    bool m_isFetching = false;
    bool m_needsRefetch = false;
    bool m_isPreviewing = false;
    TaskSlot m_refreshTimer;
    TaskSlot m_storeChanged;
    // One fetch at a time; the controller waits for a running one before it goes.
    QThreadPool m_pool;
};
