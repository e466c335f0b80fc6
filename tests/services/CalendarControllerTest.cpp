// The calendar controller: access, fetching and its filters over a fake store and over the
// fixture folder read by the real store, the order of a day, meeting links, countdowns, the
// one-more-fetch rule, preview mode and opening the calendar application.
#include "services/CalendarController.h"
#include "core/Log.h"
#include "platform/CalendarStoreLinux.h"
#include "platform/Platform.h"
#include "services/Settings.h"
#include "support/CalendarFixtures.h"
#include "support/FakeAppLauncher.h"
#include "support/FakeCalendarStore.h"
#include "support/FakeWallClock.h"
#include "support/VirtualScheduler.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Runs the calendar controller under a fixed time zone, a wall clock set to the fixture's time and
// a scheduler that moves only when told. A test installs a store, fake or real, before it first
// calls controller(), because creating the controller already asks for access. Fetches finish
// later, so results are read after fetched() has returned true.
class CalendarControllerTest : public ::testing::Test
{
protected:
    CalendarControllerTest()
    {
        // The members are built before this body runs, so the zone, the home and the clock are in
        // place when the shared instances are reset.
        Settings::resetSharedForTesting();
        CalendarController::resetSharedForTesting();
    }
    ~CalendarControllerTest() override
    {
        // A test that stops early may leave a query held. It is released before the controller
        // goes, and before the platform, which was handed the store, is cleared.
        if (store)
            store->release();
        CalendarController::resetSharedForTesting();
        Settings::resetSharedForTesting();
        Platform::shared().clear();
    }

    FakeCalendarStore &useFakeStore()
    {
        // The plain pointer is taken before the move, since the unique_ptr is empty afterwards.
        auto fake = std::make_unique<FakeCalendarStore>();
        store = fake.get();
        Platform::shared().install<CalendarStore>(std::move(fake));
        return *store;
    }

    // The real store over the calendar folder of the test's home.
    void useLinuxStore()
    {
        // The cache folder lies inside the temporary home too, so no test reads calendars cached
        // by another.
        CalendarStoreLinux::Options options;
        options.folder = folder();
        options.cacheFolder = home.file("cache/quillbeam/calendars");
        Platform::shared().install<CalendarStore>(std::make_unique<CalendarStoreLinux>(options));
    }
    QString folder() const { return home.file("data/quillbeam/calendars"); }

    // The controller after its construction's access request.
    CalendarController &controller()
    {
        // The first call in a test creates the controller, so the store and its grants must be set
        // up by then. Processing events lets the queued access request run.
        CalendarController &c = CalendarController::shared();
        QCoreApplication::processEvents();
        return c;
    }

    // Lets the running fetch publish.
    static bool fetched(CalendarController &c)
    {
        // Already true when no fetch is running, so a test that needs to see a particular fetch
        // counts the store's queries as well.
        return waitUntil([&] { return !c.isFetching(); });
    }

    static QStringList titles(const QList<CalendarEvent> &events)
    {
        QStringList result;
        for (const CalendarEvent &event : events)
            result << event.title;
        return result;
    }

    // Declaration order matters: the zone is set before the fixture's time is worked out, and the
    // scheduler exists before the clock that is given its address. Destruction runs the other way
    // round.
    ScopedTimeZone zone {"Europe/Berlin"};
    TemporaryHome home;
    ScopedVirtualScheduler scheduler;
    ScopedWallClock clock {fixtureNow(), &*scheduler};
    // Not owned, and null in tests that use the real store, which is why the destructor checks it.
    FakeCalendarStore *store = nullptr;
};

} // namespace

TEST_F(CalendarControllerTest, NothingIsFetchedBeforeAccessIsGranted)
{
    // Refused before controller() is called, because construction makes the first access request.
    useFakeStore().grants = false;
    store->setEvents({occurrence("Standup", berlin(12, 14, 11), berlin(12, 14, 12))});
    CalendarController &c = controller();
    EXPECT_EQ(store->accessRequests, 1);
    EXPECT_FALSE(c.authorized());
    // Neither an explicit reload nor a full timer interval may reach the store while access is
    // refused.
    c.reload();
    scheduler->advance(CalendarController::kRefreshIntervalMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(store->queries(), 0);
    EXPECT_TRUE(c.eventsByDay().isEmpty());
    EXPECT_FALSE(c.hasLoaded());

    // Asking again once the folder can be read loads at once.
    store->grants = true;
    c.requestAccess();
    ASSERT_TRUE(fetched(c));
    EXPECT_TRUE(c.authorized());
    EXPECT_TRUE(c.hasLoaded());
    EXPECT_EQ(titles(c.events(QDate(2026, 12, 14))), QStringList {"Standup"});
}

// The fixture folder through the real store: recurrence with an EXDATE and an overridden
// occurrence, an all-day event, a New York event, one without UID, and link look-alikes.
TEST_F(CalendarControllerTest, FixtureFolderGivesTheseDays)
{
    // The files are copied before the store and the controller exist, so the first fetch already
    // finds them.
    copyFixtureCalendars(folder());
    useLinuxStore();
    CalendarController &c = controller();
    ASSERT_TRUE(fetched(c));
    ASSERT_TRUE(c.authorized());

    const QColor work("#FF9500");
    // This local hides the fixture's home member for the rest of the test; folder() still uses the
    // member.
    const QColor home("tomato");
    struct Row
    {
        QDate day;
        QString title;
        QDateTime start, end;
        bool allDay;
        QString id;
        std::optional<QString> eventIdentifier;
        QColor colour;
        std::optional<QString> link;
    };
    // Without a UID the id is made from the start of the day, the title and the event's start,
    // both in epoch seconds. The two differ by 45000 s, which is 12.5 hours, so the event starts
    // at 12:30.
    const QString lunchId = QStringLiteral("1797202800.0-Lunch-1797247800.0");
    // Rows follow the order of the walk below: days ascending, and within a day the all-day event
    // first, then by start. A recurring id ends in the occurrence's original start in UTC, so 9:30
    // in Berlin gives 083000Z. The moved stand-up keeps that suffix although it now starts at
    // 11:00. 7 December, a week after the first stand-up, has no row because nothing may appear
    // there.
    const Row rows[] = {
        {{2026, 11, 30}, "Standup", berlin(11, 30, 9, 30), berlin(11, 30, 10), false,
            "standup@quillbeam.test/20261130T083000Z", "standup@quillbeam.test/20261130T083000Z", work, {}},
        {{2026, 12, 14}, "Anna's birthday", QDateTime({2026, 12, 14}, {0, 0}), QDateTime({2026, 12, 15}, {0, 0}), true,
            "birthday@quillbeam.test", "birthday@quillbeam.test", home, {}},
        {{2026, 12, 14}, "Standup (moved)", berlin(12, 14, 11), berlin(12, 14, 11, 15), false,
            "standup@quillbeam.test/20261214T083000Z", "standup@quillbeam.test/20261214T083000Z", work, {}},
        {{2026, 12, 14}, "Lunch", berlin(12, 14, 12, 30), berlin(12, 14, 13, 30), false, lunchId, std::nullopt, work,
            {}},
        {{2026, 12, 14}, "Call with New York", berlin(12, 14, 14), berlin(12, 14, 15), false, "ny-call@quillbeam.test",
            "ny-call@quillbeam.test", work, "https://zoom.us/j/5550001"},
        {{2026, 12, 14}, "Design review", berlin(12, 14, 16), berlin(12, 14, 17), false, "design@quillbeam.test",
            "design@quillbeam.test", home, "https://meet.google.com/abc-defg-hij"},
        {{2026, 12, 21}, "Standup", berlin(12, 21, 9, 30), berlin(12, 21, 10), false,
            "standup@quillbeam.test/20261221T083000Z", "standup@quillbeam.test/20261221T083000Z", work, {}},
        {{2026, 12, 28}, "Standup", berlin(12, 28, 9, 30), berlin(12, 28, 10), false,
            "standup@quillbeam.test/20261228T083000Z", "standup@quillbeam.test/20261228T083000Z", work, {}},
    };
    QList<CalendarEvent> all;
    for (const auto &day : c.eventsByDay())
        all << day;
    // Must stop the test on a mismatch: the loop below indexes rows by a running count and would
    // read past the end if there were more events than rows.
    ASSERT_EQ(all.size(), std::size(rows)) << titles(all).join(", ").toStdString();
    int i = 0;
    for (auto it = c.eventsByDay().cbegin(); it != c.eventsByDay().cend(); ++it) {
        for (const CalendarEvent &event : it.value()) {
            const Row &row = rows[i++];
            SCOPED_TRACE(row.title.toStdString());
            EXPECT_EQ(it.key(), row.day);
            EXPECT_EQ(event.title, row.title);
            EXPECT_EQ(event.start, row.start);
            EXPECT_EQ(event.end, row.end);
            EXPECT_EQ(event.isAllDay, row.allDay);
            EXPECT_EQ(event.id, row.id);
            EXPECT_EQ(event.eventIdentifier, row.eventIdentifier);
            EXPECT_EQ(event.color, row.colour);
            // Presence is compared first, so a missing or surplus link is reported without reading
            // an empty optional.
            EXPECT_EQ(event.meetingURL.has_value(), row.link.has_value());
            if (row.link && event.meetingURL) {
                EXPECT_EQ(event.meetingURL->toString(), *row.link);
            }
        }
    }
    // The real store uses file names as calendar ids.
    const QList<CalendarChoice> expected {{"home.ics", "Home", home}, {"work.ics", "Work", work}};
    EXPECT_EQ(c.available(), expected);
    // Counts the five rows of 14 December, the all-day one included.
    EXPECT_EQ(c.eventCounts().value(QDate(2026, 12, 14)), 5);
}

TEST_F(CalendarControllerTest, SettingsFilterAllDayAndEndedEventsOfToday)
{
    // The cases turn on the end time: the event that ended at 9:00 is hidden with past events off,
    // while the one ending at 9:45 and the one still running stay.
    useFakeStore().setEvents({
        allDay("Holiday", QDate(2026, 12, 14)),
        occurrence("Ended", berlin(12, 14, 8), berlin(12, 14, 9)),
        occurrence("Ends now", berlin(12, 14, 9), berlin(12, 14, 9, 45)),
        occurrence("Running", berlin(12, 14, 9, 30), berlin(12, 14, 10)),
        occurrence("Yesterday", berlin(12, 13, 8), berlin(12, 13, 9)),
    });
    const struct
    {
        bool showAllDay, showPast;
        QStringList today;
    } cases[] = {
        {true, false, {"Holiday", "Ends now", "Running"}},
        {false, false, {"Ends now", "Running"}},
        {true, true, {"Holiday", "Ended", "Ends now", "Running"}},
    };
    CalendarController &c = controller();
    ASSERT_TRUE(fetched(c));
    for (const auto &test : cases) {
        Settings::shared().setCalendarShowAllDay(test.showAllDay);
        Settings::shared().setCalendarShowPastEvents(test.showPast);
        // Reloading and waiting makes sure that the lists checked below were fetched under the
        // settings just stored.
        c.reload();
        ASSERT_TRUE(fetched(c));
        EXPECT_EQ(titles(c.events(fixtureNow())), test.today) << test.showAllDay << test.showPast;
        // Days before today keep their ended events.
        EXPECT_EQ(titles(c.events(QDate(2026, 12, 13))), QStringList {"Yesterday"});
    }
}

TEST_F(CalendarControllerTest, ASelectionQueriesOnlyThoseCalendarsWhileAvailableListsAll)
{
    // B and C have no colour of their own, so the list of available calendars must fill in the
    // system blue for them.
    useFakeStore().setCalendars({{"a", "A", QColor(Qt::red)}, {"b", "B", std::nullopt}, {"c", "C", std::nullopt}});
    store->setEvents({occurrence("In A", berlin(12, 14, 11), berlin(12, 14, 12), "a"),
        occurrence("In C", berlin(12, 14, 11), berlin(12, 14, 12), "c")});
    CalendarController &c = controller();
    ASSERT_TRUE(fetched(c));
    // With no selection stored the store gets no filter at all, which is different from an empty
    // list of calendars.
    EXPECT_EQ(store->lastOnly(), std::nullopt);
    EXPECT_EQ(c.events(fixtureNow()).size(), 2);
    // The query window: 21 days either side of today.
    EXPECT_EQ(store->lastWindow().first, QDateTime(QDate(2026, 11, 23), QTime(0, 0)));
    // Both ends are local midnights: 14 December less 21 days is 23 November, and plus 21 days is
    // 4 January.
    EXPECT_EQ(store->lastWindow().second, QDateTime(QDate(2027, 1, 4), QTime(0, 0)));

    Settings::shared().setSelectedCalendars({"a", "b"});
    c.reload();
    ASSERT_TRUE(fetched(c));
    // The selection reaches the store as a filter, so C is left out by the query, yet it still
    // appears in available() below.
    EXPECT_EQ(store->lastOnly(), (QStringList {"a", "b"}));
    EXPECT_EQ(titles(c.events(fixtureNow())), QStringList {"In A"});
    const QList<CalendarChoice> all {
        {"a", "A", QColor(Qt::red)}, {"b", "B", CalendarEvent::systemBlue()}, {"c", "C", CalendarEvent::systemBlue()}};
    EXPECT_EQ(c.available(), all);
}

TEST_F(CalendarControllerTest, ADayListsAllDayFirstThenByStartThenByTitleInCodePoints)
{
    QList<CalendarEvent> day;
    auto add = [&](const char *title, QDateTime start, bool allDay = false) {
        CalendarEvent event;
        event.title = QString::fromUtf8(title);
        // The id is the position at which the event was added, so the result shows which of two
        // equal titles came first.
        event.id = QString::number(day.size());
        event.start = start;
        event.isAllDay = allDay;
        day << event;
    };
    add("meeting", berlin(12, 14, 9));
    add("Meeting", berlin(12, 14, 9));
    add("Late", berlin(12, 14, 10));
    add("Birthday", QDateTime({2026, 12, 14}, {0, 0}), true);
    add("\u00c9cole", berlin(12, 14, 9)); // É after every ASCII letter
    add("Meeting", berlin(12, 14, 9)); // equal titles keep the store's order
    CalendarController::sortDay(day);
    QStringList order;
    for (const CalendarEvent &event : day)
        order << event.title + QLatin1Char('#') + event.id;
    // The all-day event leads. At 9:00, capital M (U+004D) sorts before small m (U+006D), and É
    // (U+00C9) after both. The two events titled Meeting keep the order 1, 5, which needs a stable
    // sort. The 10:00 event is last, although L would come before M by title.
    EXPECT_EQ(order, (QStringList {"Birthday#3", "Meeting#1", "Meeting#5", "meeting#0", "\u00c9cole#4", "Late#2"}));
}

TEST_F(CalendarControllerTest, AnEventWithoutIdentifierOrTitleGetsTheDayTitleStartId)
{
    // Starts from a complete occurrence and clears the optional fields, so each fallback is seen
    // in one event.
    CalendarOccurrence o = occurrence("x", berlin(12, 14, 12, 30), berlin(12, 14, 13));
    o.eventIdentifier.reset();
    o.title.reset();
    o.end.reset();
    useFakeStore().setEvents({o});
    CalendarController &c = controller();
    ASSERT_TRUE(fetched(c));
    const QList<CalendarEvent> events = c.events(fixtureNow());
    ASSERT_EQ(events.size(), 1);
    // The id takes the missing title as empty, hence the two hyphens in a row; the word Untitled
    // is only for display and stays out of the id.
    EXPECT_EQ(events[0].id, "1797202800.0--1797247800.0");
    EXPECT_EQ(events[0].title, "Untitled");
    // A missing end falls back to the start, so the event has no length instead of an invalid end.
    EXPECT_EQ(events[0].end, events[0].start);
    EXPECT_EQ(events[0].eventIdentifier, std::nullopt);
    EXPECT_EQ(events[0].color, CalendarEvent::systemBlue());
}

TEST_F(CalendarControllerTest, MeetingLinksAreHttpsOnListedHostsOnly)
{
    // A null field is left unset, and a null link means that none may be found. A listed host
    // matches whole or after a dot: company.webex.com passes, while notzoom.us and
    // zoom.us.evil.example do not. An unlisted link doesn't end the search, so the second address
    // in a text, or one in the next field, can still be taken. The comma after an address is not
    // part of it, and QUrl puts scheme and host in lower case.
    const struct
    {
        const char *url, *notes, *location;
        const char *link;
    } cases[] = {
        // The event's own link wins over one in the notes.
        {"https://zoom.us/j/1", "https://meet.google.com/a", nullptr, "https://zoom.us/j/1"},
        {"https://example.com/x", "see https://meet.google.com/a-b-c, thanks", nullptr,
            "https://meet.google.com/a-b-c"},
        {nullptr, "nothing here", "https://company.webex.com/meet/x", "https://company.webex.com/meet/x"},
        {nullptr, "HTTPS://Teams.Microsoft.com/l/meetup", nullptr, "https://teams.microsoft.com/l/meetup"},
        {nullptr, "https://zoom.us.evil.example/j/1", nullptr, nullptr},
        {nullptr, "https://notzoom.us/j/1", nullptr, nullptr},
        {nullptr, "http://zoom.us/j/1", nullptr, nullptr},
        {"http://zoom.us/j/1", nullptr, nullptr, nullptr},
        {"file:///zoom.us", nullptr, "zoom.us/j/1", nullptr},
        {nullptr, "https://whereby.com.evil.example https://whereby.com/room", nullptr, "https://whereby.com/room"},
        {nullptr, nullptr, nullptr, nullptr},
    };
    for (const auto &test : cases) {
        CalendarOccurrence o;
        if (test.url)
            o.url = QUrl(QString::fromLatin1(test.url));
        if (test.notes)
            o.notes = QString::fromLatin1(test.notes);
        if (test.location)
            o.location = QString::fromLatin1(test.location);
        // Called on a bare occurrence, so neither a store nor a controller instance is needed.
        const auto link = CalendarController::meetingURL(o);
        EXPECT_EQ(link.has_value(), test.link != nullptr) << (test.notes ? test.notes : test.url ? test.url : "");
        if (link && test.link) {
            EXPECT_EQ(link->toString(), QString::fromLatin1(test.link));
        }
    }
}

TEST_F(CalendarControllerTest, CountdownsRoundMinutesUp)
{
    const QDateTime now = fixtureNow();
    // Part minutes count as whole ones: 30 s reads as 1 min, and 59 min 30 s becomes 60 and so 1
    // hr, with the zero minutes left out. From 1440 minutes, a full day, there is no text. An
    // event 300 s into its 600 s reads "now"; after the full 600 s it has ended and shows nothing.
    // All-day events have no countdown.
    const struct
    {
        qint64 startInSeconds;
        qint64 lengthSeconds;
        bool allDay;
        std::optional<QString> text;
    } cases[] = {
        {30, 600, false, "in 1 min"},
        {59 * 60 + 30, 600, false, "in 1 hr"},
        {60 * 60, 600, false, "in 1 hr"},
        {61 * 60, 600, false, "in 1 hr 1 min"},
        {90 * 60, 600, false, "in 1 hr 30 min"},
        {(23 * 60 + 59) * 60, 600, false, "in 23 hr 59 min"},
        {1440 * 60, 600, false, std::nullopt},
        {0, 600, false, "now"},
        {-300, 600, false, "now"},
        {-600, 600, false, std::nullopt},
        {600, 600, true, std::nullopt},
    };
    for (const auto &test : cases) {
        // countdownText() takes no time argument; it reads the wall clock, which the fixture holds
        // at the same moment as now.
        CalendarEvent event;
        event.start = now.addSecs(test.startInSeconds);
        event.end = event.start.addSecs(test.lengthSeconds);
        event.isAllDay = test.allDay;
        EXPECT_EQ(event.countdownText(), test.text) << test.startInSeconds;
    }
    CalendarEvent event;
    event.start = berlin(12, 14, 14, 5);
    // The US English format puts a narrow no-break space before PM, so an ordinary space would not
    // compare equal.
    EXPECT_EQ(event.timeText(QStringLiteral("en_US")), QStringLiteral("2:05\u202FPM"));
    EXPECT_EQ(event.timeText(QStringLiteral("de_DE")), QStringLiteral("14:05"));
    // The all-day flag wins over the start time, which is still set.
    event.isAllDay = true;
    EXPECT_EQ(event.timeText(), "All day");
}

TEST_F(CalendarControllerTest, ChangesDuringAFetchCauseExactlyOneMoreFetch)
{
    useFakeStore();
    CalendarController &c = controller();
    ASSERT_TRUE(fetched(c));
    EXPECT_EQ(store->queries(), 1);

    // Holding the store keeps the second query open, so the changes below arrive while a fetch is
    // running.
    store->hold();
    c.reload();
    ASSERT_TRUE(waitUntil([&] { return store->queries() == 2; }));
    // Running the scheduler after each change lets each one ask for its own reload, so it must be
    // the controller that folds the three requests into one.
    for (int i = 0; i < 3; ++i) {
        store->announceChange();
        scheduler->runDue();
    }
    store->release();
    // Waits for the count as well as the idle state, since the controller might look idle between
    // the second fetch and the one that follows.
    ASSERT_TRUE(waitUntil([&] { return store->queries() == 3 && !c.isFetching(); }));
    // Gives a surplus fetch the chance to start before the count is checked; without this turn, a
    // fourth query could go unseen.
    QCoreApplication::processEvents();
    scheduler->runDue();
    EXPECT_EQ(store->queries(), 3);

    // The 120 s timer reloads too.
    scheduler->advance(CalendarController::kRefreshIntervalMs);
    ASSERT_TRUE(fetched(c));
    EXPECT_EQ(store->queries(), 4);
    EXPECT_GE(store->refreshes, 4);
}

TEST_F(CalendarControllerTest, APreviewStaysWhateverTheTimerTheStoreOrARunningFetchDo)
{
    useFakeStore().setEvents({occurrence("From the store", berlin(12, 14, 11), berlin(12, 14, 12))});
    CalendarController &c = controller();
    ASSERT_TRUE(fetched(c));
    // Leaves a fetch in flight that carries the store's event, so that its result arrives after
    // the preview is applied.
    store->hold();
    c.reload();
    ASSERT_TRUE(waitUntil([&] { return store->queries() == 2; }));

    CalendarEvent shown;
    shown.id = shown.title = QStringLiteral("Preview");
    shown.start = berlin(12, 14, 15);
    shown.end = berlin(12, 14, 16);
    c.applyPreview(true, {{QDate(2026, 12, 14), {shown}}});
    // The late result must be dropped. The fetch still has to end, or the wait on the next line
    // would fail.
    store->release();
    ASSERT_TRUE(fetched(c));
    QCoreApplication::processEvents();
    store->announceChange();
    // Two full intervals plus an announced change would each cause a reload outside preview mode;
    // the count staying at 2 shows that neither did.
    scheduler->advance(CalendarController::kRefreshIntervalMs * 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(store->queries(), 2);
    EXPECT_EQ(titles(c.events(fixtureNow())), QStringList {"Preview"});
    EXPECT_TRUE(c.hasLoaded());
}

TEST_F(CalendarControllerTest, OpeningAnEventOpensTheCalendarApplicationOrSaysThereIsNone)
{
    useFakeStore();
    auto launcher = std::make_unique<FakeAppLauncher>();
    // Kept to inspect the launcher after its ownership has passed to the platform.
    FakeAppLauncher *apps = launcher.get();
    apps->installed = {QStringLiteral("org.gnome.Calendar")};
    Platform::shared().install<AppLauncher>(std::move(launcher));
    QStringList lines;
    // The sink writes to a local list, so it has to be removed before the test returns. It is set
    // before the controller is created, so any line logged during construction would be counted
    // too.
    Log::setSink([&](Log::Level, const QString &line) { lines << line; });
    CalendarController &c = controller();

    store->application = QStringLiteral("org.gnome.Calendar");
    CalendarEvent event;
    event.eventIdentifier = QStringLiteral("a/b");
    c.openEvent(event);
    // An event without an identifier opens the application just the same.
    c.openEvent(CalendarEvent {});
    EXPECT_EQ(apps->opened, (QStringList {"org.gnome.Calendar", "org.gnome.Calendar"}));

    // With no application named, nothing more is launched and a single line is logged instead.
    store->application.clear();
    c.openCalendarApp();
    // Removed before the ASSERT below, which could leave the function while the sink still refers
    // to lines.
    Log::setSink({});
    EXPECT_EQ(apps->opened.size(), 2);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("No calendar application")) << lines[0].toStdString();
}

TEST_F(CalendarControllerTest, AFileWrittenIntoTheFolderShowsAfterTheWatchersReload)
{
    useLinuxStore();
    CalendarController &c = controller();
    ASSERT_TRUE(fetched(c));
    ASSERT_TRUE(c.authorized()); // the folder was made
    EXPECT_TRUE(c.eventsByDay().isEmpty());

    // Written only after the first fetch has shown an empty folder, so the event can appear only
    // through a later reload.
    QFile file(folder() + "/added.ics");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The event starts at 15:00 UTC, 16:00 in Berlin, so it falls on the fixture's day. iCalendar
    // lines end in CR LF.
    file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:added@quillbeam.test\r\nSUMMARY:Added\r\n"
               "DTSTART:20261214T150000Z\r\nDTEND:20261214T160000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    file.close();
    // The watcher's change reloads on the scheduler's next turn.
    EXPECT_TRUE(waitUntil([&] {
        // The file watcher works in real time while the scheduler stands still, so each poll has
        // to run whatever has become due.
        scheduler->runDue();
        return !c.isFetching() && titles(c.events(fixtureNow())) == QStringList {"Added"};
    }));
}

TEST_F(CalendarControllerTest, TheRenderFixtureHoldsThreeDaysAndItsIdsCarryTheStart)
{
    useFakeStore();
    CalendarController &c = controller();
    c.applyFixture();
    const QDate today = fixtureNow().date();
    // The fixture is laid out relative to the clock's date, and yesterday has no entry at all.
    EXPECT_EQ(c.eventsByDay().keys(), (QList<QDate> {today.addDays(-2), today, today.addDays(1)}));
    EXPECT_EQ(titles(c.events(today.addDays(1))), (QStringList {"Stand-up", "1:1 check-in"}));
    const QList<CalendarEvent> review = c.events(today);
    ASSERT_EQ(titles(review), QStringList {"Design review"});
    // No clock change falls on this date, so ten hours after the start of the day is 10:00 local
    // time.
    const QDateTime ten = today.startOfDay().addSecs(10 * 3600);
    EXPECT_EQ(review[0].start, ten);
    EXPECT_EQ(review[0].end, ten.addSecs(3600));
    // The id is the title and the start in epoch seconds, here 1797238800, which keeps it
    // different from the same title on another day.
    EXPECT_EQ(review[0].id, QStringLiteral("Design review-%1.0").arg(ten.toSecsSinceEpoch()));
    ASSERT_TRUE(review[0].meetingURL);
    // The fixture's link has to pass the same test as links found in real events.
    EXPECT_TRUE(CalendarController::isMeetingLink(*review[0].meetingURL));
    EXPECT_EQ(review[0].meetingURL->path(), QStringLiteral("/abc-defg-hij"));

    // The next day's fixture has ids of its own.
    clock->advance(24 * 3600 * 1000);
    // Today is now 15 December, so the date that held the stand-up and the check-in before now
    // holds the design review. Its start is 86400 s later, and so is the number in its id.
    c.applyFixture();
    const QList<CalendarEvent> later = c.events(today.addDays(1));
    ASSERT_FALSE(later.isEmpty());
    EXPECT_EQ(later[0].title, QStringLiteral("Design review"));
    EXPECT_NE(later[0].id, review[0].id);
}
