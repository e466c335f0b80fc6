// The Linux calendar store: the folder and its watcher, iCalendar reading with libical,
// subscriptions served by FakeHttpServer (and what a failed download keeps), and the
// default calendar application.
#include "core/Log.h"
#include "core/TextBounds.h"
#include "platform/CalendarStoreLinux.h"
#include "platform/HttpsFetcher.h"
#include "platform/ICalendarFile.h"
#include "support/CalendarFixtures.h"
#include "support/FakeHttpServer.h"
#include "support/OwnWait.h"
#include "support/VirtualScheduler.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// QSaveFile fills a temporary file and renames it over the target in commit(), so a watcher cannot
// see half a calendar. It creates no directories, so the target's folder must exist by then. A
// failed ASSERT ends this helper alone: the calling test is marked as failed but runs on.
void write(const QString &path, const QByteArray &text)
{
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    ASSERT_TRUE(file.commit());
}

// The event runs from 14:00 to 15:00 UTC on Monday 14 December 2026, which is 15:00 to 16:00 in
// Berlin and so inside thisWeek(). The summary goes in twice, as UID and as title, so texts of
// equal length for both arguments give files of equal size.
QByteArray calendarText(const QByteArray &name, const QByteArray &summary)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:" + name + "\r\nBEGIN:VEVENT\r\nUID:" + summary
        + "@quillbeam.test\r\nSUMMARY:" + summary
        + "\r\nDTSTART:20261214T140000Z\r\nDTEND:20261214T150000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// `count` plain events on `day`, a second apart from 08:00 UTC, each with `padding` bytes of
// description.
QByteArray plainEvents(int count, QDate day, int padding = 0)
{
    // With four-digit numbers and 8 KiB of padding an event takes 8,289 bytes, which is what the
    // size tests count on. There is no DTEND. QTime wraps at midnight, so the starts stay in order
    // only up to 57,600 events.
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:Big\r\n";
    const QByteArray date = day.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    const QByteArray description = padding > 0 ? "DESCRIPTION:" + QByteArray(padding, 'p') + "\r\n" : QByteArray();
    for (int event = 0; event < count; ++event) {
        const QTime at = QTime(8, 0).addSecs(event);
        text += "BEGIN:VEVENT\r\nUID:e" + QByteArray::number(event) + "\r\nSUMMARY:Event " + QByteArray::number(event)
            + "\r\nDTSTART:" + date + "T" + at.toString(QStringLiteral("HHmmss")).toLatin1() + "Z\r\n" + description
            + "END:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

// Plain http to this machine, where FakeHttpServer answers, for one scope.
class LoopbackHttp
{
public:
    // The permission is one static switch, not a property of a store. The destructor sets it to
    // false rather than to its earlier value, so two of these objects must not overlap: the end of
    // the inner one would also end the outer one's permission.
    explicit LoopbackHttp(bool allowed = true) { HttpsFetcher::setLoopbackHttpAllowed(allowed); }
    ~LoopbackHttp() { HttpsFetcher::setLoopbackHttpAllowed(false); }
};

// Member order matters here: the time zone is set before a test builds any date, and `folder` is
// derived from `home`, so it has to be declared after it. Tests build their own store, usually
// after preparing the folder, so that they control what the store finds first.
class CalendarStoreTest : public ::testing::Test
{
protected:
    // The paths lie under the temporary home, including the config and data directories searched
    // for the default application, so the settings of the desktop that runs the tests have no
    // influence.
    CalendarStoreLinux::Options options(int timeoutMs = CalendarStoreLinux::kSubscriptionTimeoutMs)
    {
        CalendarStoreLinux::Options o;
        o.folder = folder;
        o.cacheFolder = home.file("cache/quillbeam/calendars");
        o.timeoutMs = timeoutMs;
        o.configDirs = {home.file("config")};
        o.dataDirs = {home.file("data")};
        return o;
    }

    // An event without a title becomes "?" instead of being dropped, so the list keeps the same
    // length and order as the events it came from.
    static QStringList summaries(const QList<CalendarOccurrence> &events)
    {
        QStringList result;
        for (const CalendarOccurrence &event : events)
            result << event.title.value_or(QStringLiteral("?"));
        return result;
    }

    // Monday 14 December to Monday 21 December, midnight to midnight in Berlin. The nullopt asks
    // for events of whichever calendars there are, where a list of identifiers would narrow them
    // down.
    QList<CalendarOccurrence> thisWeek(const CalendarStore &store)
    {
        return store.events(berlin(12, 14, 0), berlin(12, 21, 0), std::nullopt);
    }

    ScopedTimeZone zone {"Europe/Berlin"};
    TemporaryHome home;
    ScopedVirtualScheduler scheduler;
    QString folder = home.file("data/quillbeam/calendars");
};

} // namespace

TEST_F(CalendarStoreTest, AccessMakesAPrivateFolderAndAnswersWhetherItCanBeRead)
{
    // Building a store leaves the disk alone; the folder comes into being with the first
    // requestAccess().
    CalendarStoreLinux store(options());
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(store.requestAccess());
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    // Masking with the six group and other bits must leave nothing, so a mode such as 0755 or 0750
    // fails while the owner's own bits are not judged here.
    EXPECT_EQ(QFileInfo(folder).permissions() & others, QFile::Permissions());
    if (::geteuid() != 0) { // root reads any folder
        // With write permission alone the folder still exists but cannot be listed, so the answer
        // has to come from trying to read it and not from its mere existence. The owner's rights
        // are given back afterwards, or the removal below could not look inside.
        QFile::setPermissions(folder, QFile::WriteOwner);
        EXPECT_FALSE(store.requestAccess());
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // A file where the folder should be cannot be read as one.
    QDir(folder).removeRecursively();
    write(folder, "not a folder");
    EXPECT_FALSE(store.requestAccess());
}

TEST_F(CalendarStoreTest, EachIcsFileIsACalendarWithItsNameAndColour)
{
    copyFixtureCalendars(folder);
    // This file has no X-WR-CALNAME, so its title falls back to the file name without the
    // extension. The identifier keeps the extension.
    write(folder + "/Plain Name.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n");
    write(folder + "/notes.txt", "not a calendar");
    CalendarStoreLinux store(options());
    const QList<CalendarInfo> expected {
        {"Plain Name.ics", "Plain Name", std::nullopt},
        {"home.ics", "Home", QColor("tomato")},
        {"work.ics", "Work", QColor("#FF9500")},
    };
    // The lists are compared in order, and that order follows the file names by character code:
    // "P" (0x50) comes before "h" (0x68). Sorted by title, Home would come first. The text file
    // must not appear at all.
    EXPECT_EQ(store.calendars(), expected);
    // The third argument restricts the answer to the named calendars, so nothing from work.ics may
    // show up here.
    EXPECT_EQ(summaries(store.events(berlin(12, 14, 0), berlin(12, 15, 0), QStringList {"home.ics"})),
        (QStringList {"Anna's birthday", "Design review"}));
}

TEST_F(CalendarStoreTest, RecurrenceExceptionsOverridesZonesAndFloatingTimes)
{
    const auto file = ICalendarFile::parse(fixtureCalendarText("work.ics"));
    ASSERT_TRUE(file);
    // The window is wide enough to hold the repeats on both sides of the excluded and the moved
    // one. `complete` is checked first, because an expansion that ran out of budget would make the
    // comparison below meaningless.
    const ICalendarFile::Expansion expansion = file->occurrences(berlin(11, 23, 0), berlin(1, 4, 0, 0, 2027));
    ASSERT_TRUE(expansion.complete);
    const QList<CalendarOccurrence> events = expansion.occurrences;
    struct Row
    {
        const char *title;
        QDateTime start;
        std::optional<QString> identifier;
    };
    // A repeat's identifier is the UID, a slash and the start its rule gave it, in UTC: 09:30 in
    // Berlin becomes 083000Z. The moved Standup keeps 083000Z although it now starts at 11:00, so
    // moving an occurrence does not change its identity. Rows are in the order the file yields
    // them, not by time: 28 December stands before 14 December.
    const Row rows[] = {
        {"Standup", berlin(11, 30, 9, 30), "standup@quillbeam.test/20261130T083000Z"},
        // 7 December is an EXDATE, 14 December overridden.
        {"Standup", berlin(12, 21, 9, 30), "standup@quillbeam.test/20261221T083000Z"},
        {"Standup", berlin(12, 28, 9, 30), "standup@quillbeam.test/20261228T083000Z"},
        {"Standup (moved)", berlin(12, 14, 11), "standup@quillbeam.test/20261214T083000Z"},
        {"Call with New York", berlin(12, 14, 14), "ny-call@quillbeam.test"}, // 08:00 in New York
        {"Lunch", berlin(12, 14, 12, 30), std::nullopt}, // floating: local time
        {"Early review", berlin(12, 14, 8), "early@quillbeam.test"},
    };
    // The sizes must match before the loop indexes `events` by row; on a mismatch the titles found
    // are printed.
    ASSERT_EQ(events.size(), std::size(rows)) << summaries(events).join(", ").toStdString();
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(events[i].title, QString::fromUtf8(rows[i].title)) << i;
        EXPECT_EQ(events[i].start, rows[i].start) << rows[i].title;
        EXPECT_EQ(events[i].eventIdentifier, rows[i].identifier) << rows[i].title;
    }
    EXPECT_EQ(events[4].url, QUrl("https://zoom.us/j/5550001"));
    EXPECT_EQ(events[5].location, "Canteen");

    // A date without an end lasts its day; a VTIMEZONE of the file wins over the built-in zone.
    const auto own = ICalendarFile::parse("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
                                          "BEGIN:VTIMEZONE\r\nTZID:Office\r\nBEGIN:STANDARD\r\n"
                                          "DTSTART:19700101T000000\r\nTZOFFSETFROM:+0300\r\nTZOFFSETTO:+0300\r\n"
                                          "END:STANDARD\r\nEND:VTIMEZONE\r\n"
                                          "BEGIN:VEVENT\r\nUID:a\r\nDTSTART;VALUE=DATE:20261215\r\nEND:VEVENT\r\n"
                                          "BEGIN:VEVENT\r\nUID:b\r\nDTSTART;TZID=Office:20261215T120000\r\n"
                                          "DURATION:PT30M\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    ASSERT_TRUE(own);
    // The file's own Office zone is three hours ahead of UTC, so 12:00 there is 09:00 UTC and
    // 10:00 in Berlin, and the duration of 30 minutes ends it at 10:30. The event that has only a
    // date ends at the next midnight, an exclusive end.
    const QList<CalendarOccurrence> more = own->occurrences(berlin(12, 15, 0), berlin(12, 16, 0)).occurrences;
    ASSERT_EQ(more.size(), 2);
    EXPECT_TRUE(more[0].isAllDay);
    EXPECT_EQ(more[0].end, QDateTime(QDate(2026, 12, 16), QTime(0, 0)));
    EXPECT_EQ(more[1].start, berlin(12, 15, 10));
    EXPECT_EQ(more[1].end, berlin(12, 15, 10, 30));

    // Text that is no calendar yields an empty result, which callers must test before using it; it
    // is not a calendar without events.
    EXPECT_FALSE(ICalendarFile::parse("<html>not a calendar</html>"));
}

TEST_F(CalendarStoreTest, AFileWrittenIntoTheFolderIsAnnounced)
{
    CalendarStoreLinux store(options());
    ASSERT_TRUE(store.requestAccess());
    int changes = 0;
    store.setChangeHandler([&] { ++changes; });
    write(folder + "/new.ics", calendarText("New", "Planning"));
    // Asks for at least one call and not exactly one, since saving a file can raise more than one
    // file system event.
    ASSERT_TRUE(waitUntil([&] { return changes > 0; }));
    EXPECT_EQ(summaries(thisWeek(store)), QStringList {"Planning"});

    // Written again in place, it is announced again.
    const int before = changes;
    // Truncating and rewriting keeps the same inode, unlike the rename in write(), so both common
    // ways of saving a file are covered. The count is taken beforehand so that only a later
    // announcement satisfies the wait.
    QFile file(folder + "/new.ics");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(calendarText("New", "Retro"));
    file.close();
    ASSERT_TRUE(waitUntil([&] { return changes > before; }));
    EXPECT_EQ(summaries(thisWeek(store)), QStringList {"Retro"});
}

TEST_F(CalendarStoreTest, AFileIsReadAgainOnlyWhenItsSizeOrModificationTimeChanged)
{
    // Rewritten in place (same inode), with the modification time set by hand: a reload that
    // finds size and time unchanged keeps what it read, whatever the bytes now say.
    const QString path = folder + "/plan.ics";
    // The file is closed before its times are set, because QFile buffers: bytes flushed afterwards
    // would put the current time back. Both times get whole seconds with zero nanoseconds, so two
    // rewrites with the same `mtimeSeconds` look identical to stat() apart from the size.
    const auto rewrite = [&](const QByteArray &text, qint64 mtimeSeconds) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        const struct timespec times[2] = {{mtimeSeconds, 0}, {mtimeSeconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    };
    ASSERT_TRUE(QDir().mkpath(folder));
    rewrite(calendarText("Plan", "Planning"), 1000);
    CalendarStoreLinux store(options());
    // This first read fills what the store remembers. The cases below go on with the same store
    // and file, so each depends on the one before it and their order must stay.
    ASSERT_EQ(summaries(thisWeek(store)), QStringList {"Planning"});
    ASSERT_EQ(store.calendars().value(0).title, QStringLiteral("Plan"));

    struct Case
    {
        const char *why;
        QByteArray calendarName, summary;
        qint64 mtime;
        QString titleSeen, summarySeen;
    };
    // "Plax" and "Plaxxing" are as long as "Plan" and "Planning", so the first two cases keep the
    // size, and only the time tells them apart. "Longer" adds two bytes while the time stays at
    // 1001 from the case before, which leaves the size as the one difference.
    const Case cases[] = {
        {"same size, same time: not read", "Plax", "Plaxxing", 1000, "Plan", "Planning"},
        {"same size, later time: read", "Plax", "Plaxxing", 1001, "Plax", "Plaxxing"},
        {"other size, same time: read", "Longer", "Plaxxing", 1001, "Longer", "Plaxxing"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        rewrite(calendarText(c.calendarName, c.summary), c.mtime);
        // Nothing waits for the watcher between the rewrite and these calls, so the calls
        // themselves must notice that the file has changed.
        EXPECT_EQ(store.calendars().value(0).title, c.titleSeen);
        EXPECT_EQ(summaries(thisWeek(store)), QStringList {c.summarySeen});
    }
    // Another window than the last one is expanded afresh.
    EXPECT_EQ(summaries(store.events(berlin(12, 13, 0), berlin(12, 21, 0), std::nullopt)), QStringList {"Plaxxing"});
    // A calendar that goes away is forgotten.
    ASSERT_TRUE(QFile::remove(path));
    // The file is gone without any announcement being awaited, and what was remembered of it must
    // not be served in its place.
    EXPECT_TRUE(store.calendars().isEmpty());
    EXPECT_TRUE(thisWeek(store).isEmpty());
}

TEST_F(CalendarStoreTest, SubscriptionsAreListedByAddressAndOnlyHttpsCounts)
{
    // An empty `download` means that the address is refused. A webcal address is fetched over
    // https, and plain http passes only for this machine and only while LoopbackHttp permits it,
    // as the two rows with the same address show.
    const struct
    {
        const char *address;
        const char *download;
        bool loopbackAllowed = false;
    } cases[] = {
        {"https://calendar.example/team.ics?token=secret", "https://calendar.example/team.ics?token=secret"},
        {"webcal://calendar.example/feed", "https://calendar.example/feed"},
        {"http://calendar.example/feed", ""},
        {"http://127.0.0.1:8080/feed", ""}, // only when a test allows it
        {"http://127.0.0.1:8080/feed", "http://127.0.0.1:8080/feed", true},
        {"file:///etc/passwd", ""},
        {"ftp://calendar.example/feed", ""},
    };
    for (const auto &test : cases) {
        // Made anew for each row, so a permission given to one row has ended before the next is
        // tried.
        const LoopbackHttp allowed(test.loopbackAllowed);
        EXPECT_EQ(CalendarStoreLinux::downloadAddress(test.address).toString(), test.download) << test.address;
    }
    // The identifier is the SHA-256 of the address as the user wrote it, scheme included, not of
    // the https address it is fetched from. Rewriting a line from webcal to https would therefore
    // make it a different calendar.
    EXPECT_EQ(CalendarStoreLinux::subscriptionIdentifier("webcal://calendar.example/feed"),
        "subscription:"
            + QCryptographicHash::hash("webcal://calendar.example/feed", QCryptographicHash::Sha256).toHex());

    QDir().mkpath(folder);
    write(folder + "/subscriptions.txt",
        "# team\nwebcal://calendar.example/feed\n\nfile:///etc/passwd\n"
        "webcal://calendar.example/feed\nhttps://other.example/x.ics\n");
    CalendarStoreLinux store(options());
    const QList<CalendarInfo> calendars = store.calendars();
    // Of the six lines two remain: the comment, the empty line, the file address and the repeated
    // address are dropped. The rest keep the order of the list.
    ASSERT_EQ(calendars.size(), 2);
    EXPECT_EQ(calendars[0].identifier, CalendarStoreLinux::subscriptionIdentifier("webcal://calendar.example/feed"));
    EXPECT_EQ(calendars[0].title, "calendar.example"); // no copy yet: the host
    EXPECT_EQ(calendars[1].title, "other.example");
}

TEST_F(CalendarStoreTest, ADownloadedSubscriptionShowsAndAFailedOneKeepsTheLastGoodCopy)
{
    // Declared before the server and the store, and so destroyed after them: the permission holds
    // as long as a download could still run.
    const LoopbackHttp allowed;
    FakeHttpServer server;
    server.route("/team.ics", HttpResponse::json(calendarText("Team", "Offsite"), 200));
    QDir().mkpath(folder);
    // The query carries a word that appears nowhere else, so that the log lines can be searched
    // for it at the end of the test.
    const QString address = server.baseUrl() + "/team.ics?token=secret";
    write(folder + "/subscriptions.txt", address.toUtf8() + "\n");
    CalendarStoreLinux store(options());
    int changes = 0;
    store.setChangeHandler([&] { ++changes; });
    QStringList lines;
    // The sink writes into `lines` by reference, so it has to be taken off before `lines` goes out
    // of scope.
    Log::setSink([&](Log::Level, const QString &line) { lines << line; });

    store.refresh();
    ASSERT_TRUE(waitUntil([&] { return changes == 1; }));
    EXPECT_EQ(store.calendars().value(0).title, "Team");
    EXPECT_EQ(summaries(thisWeek(store)), QStringList {"Offsite"});

    // Within 15 minutes nothing is fetched again.
    store.refresh();
    // One millisecond short of the interval since the download, so neither this refresh nor the
    // one just before it may reach the server. The request count stays at 1.
    scheduler->advance(CalendarStoreLinux::kSubscriptionIntervalMs - 1);
    store.refresh();
    EXPECT_EQ(server.requests().size(), 1);

    // The 20 MiB body is over the size limit but has no calendar in it, so it is reported as no
    // iCalendar data and not shown as a cut calendar. After the 429 with its 3600, the next case
    // moves the clock by one normal interval and expects a new request.
    const struct
    {
        const char *name;
        HttpResponse response;
        const char *said;
        // A server that never answers is given up at the download's deadline, on the test's clock.
        bool stalls = false;
    } failures[] = {
        {"404", HttpResponse::withStatus(404, "gone"), "not updated: the server refused (status 404)"},
        {"429", HttpResponse::retryAfter(429, "3600"), "not updated: the server is busy (status 429)"},
        {"20 MiB", HttpResponse::json(QByteArray(20 * 1024 * 1024, 'x')), "sent no iCalendar data"},
        {"not iCalendar", HttpResponse::json("<html>sign in</html>"), "sent no iCalendar data"},
        {"stall", HttpResponse::stall(), "not updated", true},
    };
    // Starts at 1 for the good download above. waitForRequests() takes the total so far, so the
    // first failure waits for the second request.
    int requests = 1;
    for (const auto &failure : failures) {
        server.route("/team.ics", failure.response);
        scheduler->advance(CalendarStoreLinux::kSubscriptionIntervalMs);
        // Counted before the refresh: a quick answer can be logged before the request is seen here.
        const qsizetype before = lines.size();
        const OwnWait wait(QCoreApplication::applicationPid());
        store.refresh();
        EXPECT_LT(wait.ownMs(), 200) << failure.name; // never waits for the server
        // While the download runs the last copy is still read.
        EXPECT_EQ(summaries(thisWeek(store)), QStringList {"Offsite"}) << failure.name;
        ASSERT_TRUE(server.waitForRequests(++requests)) << failure.name;
        // The clock moves only after the server has the request, so the deadline ends a download
        // that is really under way. The other failures end by the server's answer and need no
        // clock.
        if (failure.stalls)
            scheduler->advance(CalendarStoreLinux::kSubscriptionDeadlineMs);
        ASSERT_TRUE(waitUntil([&] { return lines.size() > before; })) << failure.name;
        EXPECT_TRUE(lines.last().contains(QLatin1String(failure.said))) << lines.last().toStdString();
        EXPECT_EQ(summaries(thisWeek(store)), QStringList {"Offsite"}) << failure.name;
    }
    Log::setSink({});
    // Still the one call from the good download: a failed refresh changes nothing that is shown,
    // so it must not be announced.
    EXPECT_EQ(changes, 1);
    // Neither the query nor the path of the address may reach the log, whichever way the download
    // failed.
    for (const QString &line : std::as_const(lines)) {
        EXPECT_FALSE(line.contains("secret")) << line.toStdString();
        EXPECT_FALSE(line.contains("team.ics")) << line.toStdString();
    }
}

TEST_F(CalendarStoreTest, ADripIsGivenUpAtTheDeadlineAndAskedAgainLater)
{
    const LoopbackHttp allowed;
    FakeHttpServer server;
    // The body is a valid calendar that arrives bit by bit, so neither a bad status nor silence
    // ends the download. What ends it is the limit on the whole answer.
    server.route("/team.ics", HttpResponse::drip(calendarText("Team", "Offsite"), 200));
    QDir().mkpath(folder);
    write(folder + "/subscriptions.txt", server.baseUrl().toUtf8() + "/team.ics\n");
    CalendarStoreLinux store(options());
    QStringList lines;
    Log::setSink([&](Log::Level, const QString &line) { lines << line; });
    store.refresh();
    ASSERT_TRUE(server.waitForRequests(1));
    // The sink comes off right after this, with no wait between, so giving up has to be logged
    // while the clock is being advanced.
    scheduler->advance(CalendarStoreLinux::kSubscriptionDeadlineMs);
    Log::setSink({});
    ASSERT_EQ(lines.filter(QStringLiteral("was not updated: no whole answer within 60 s")).size(), 1)
        << lines.join(u'\n').toStdString();
    // A given-up download waits a full interval like any other before the address is asked again.
    // The final wait looks at the events themselves and not at the change handler, which this test
    // does not set.
    server.route("/team.ics", HttpResponse::json(calendarText("Team", "Offsite")));
    scheduler->advance(CalendarStoreLinux::kSubscriptionIntervalMs);
    store.refresh();
    ASSERT_TRUE(server.waitForRequests(2));
    ASSERT_TRUE(waitUntil([&] { return summaries(thisWeek(store)) == QStringList {"Offsite"}; }));
}

TEST_F(CalendarStoreTest, ALargeSubscriptionShowsWhatItCanAndItsCopyIsPrivate)
{
    const LoopbackHttp allowed;
    struct Case
    {
        const char *name;
        int events;
        bool cut;
    };
    // Each event is a little over 8 KiB.
    const Case cases[] = {{"9 MiB", 1130, false}, {"12 MiB", 1520, true}};
    // With an empty umask the system takes no permission bits away, so the modes 0600 and 0700
    // found below must come from the store itself.
    const mode_t oldMask = ::umask(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer server;
        server.route("/big.ics", HttpResponse::json(plainEvents(c.events, QDate(2026, 12, 15), 8 * 1024)));
        QDir().mkpath(folder);
        write(folder + "/subscriptions.txt", server.baseUrl().toUtf8() + "/big.ics\n");
        CalendarStoreLinux store(options());
        int changes = 0;
        store.setChangeHandler([&] { ++changes; });
        store.refresh();
        ASSERT_TRUE(waitUntil([&] { return changes > 0; }, 30000));
        const qsizetype shown = thisWeek(store).size();
        const CalendarInfo calendar = store.calendars().value(0);
        if (c.cut) {
            EXPECT_GT(shown, 1000);
            EXPECT_LT(shown, c.events);
            EXPECT_EQ(calendar.note, CalendarStoreLinux::kCutNote);
        } else {
            EXPECT_EQ(shown, c.events);
            EXPECT_EQ(calendar.note, std::nullopt);
        }
        const QString cacheFolder = options().cacheFolder;
        const QFileInfoList copies = QDir(cacheFolder).entryInfoList(QDir::Files);
        ASSERT_EQ(copies.size(), 1);
        // A failed stat() gives -1, which equals no mode, so a missing file fails the check
        // instead of passing it. The word struct is needed because stat is also the name of a
        // function.
        const auto mode = [](const QString &path) {
            struct stat st
            {
            };
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
        };
        EXPECT_EQ(mode(copies.first().filePath()), 0600);
        EXPECT_EQ(mode(cacheFolder), 0700);
        // Removes this case's copy, so that the next case, with a server of its own, again finds
        // exactly one file.
        QDir(cacheFolder).removeRecursively();
    }
    ::umask(oldMask);
}

TEST_F(CalendarStoreTest, TheCalendarApplicationIsTheDefaultForTextCalendar)
{
    CalendarStoreLinux store(options());
    // With no file naming an application the answer is empty. The files below are written while
    // this same store lives on, so the lookup has to read them at the time of the call.
    EXPECT_EQ(store.calendarApplication(), "");
    QDir().mkpath(home.file("data/applications"));
    write(home.file("data/applications/mimeinfo.cache"),
        "[MIME Cache]\ntext/calendar=org.example.Planner.desktop;org.gnome.Calendar.desktop;\n");
    // The first name in the cache's list counts, without its .desktop ending.
    EXPECT_EQ(store.calendarApplication(), "org.example.Planner");
    QDir().mkpath(home.file("config"));
    write(home.file("config/mimeapps.list"),
        "[Added Associations]\ntext/calendar=other.desktop;\n"
        "[Default Applications]\ntext/calendar=org.gnome.Calendar.desktop\n");
    // The user's default now wins over the cache. The entry under Added Associations comes earlier
    // in the file but says only that an application can open the type, so it must not be taken for
    // the default.
    EXPECT_EQ(store.calendarApplication(), "org.gnome.Calendar");
}

namespace {

// `startAndRules` holds whole property lines joined by CRLF, without one at its end, as it is
// added here. The UID doubles as the title.
QByteArray oneEvent(const QByteArray &uid, const QByteArray &startAndRules)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + uid + "\r\n"
        + startAndRules + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// Ten events of ten per-second rules each, from 1970: millions of occurrences in any window.
QByteArray everySecondSince1970()
{
    // A rule here matches one second in each minute, 1,440 times a day. A hundred of them make
    // 144,000 occurrences a day, so even a window of one day is costly, quite apart from the walk
    // from 1970.
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    for (int event = 0; event < 10; ++event) {
        text += "BEGIN:VEVENT\r\nUID:flood" + QByteArray::number(event)
            + "\r\nSUMMARY:Flood\r\n"
              "DTSTART:19700101T000000Z\r\n";
        for (int rule = 0; rule < 10; ++rule)
            text += "RRULE:FREQ=SECONDLY;BYSECOND=" + QByteArray::number(rule) + "\r\n";
        text += "END:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

} // namespace

TEST_F(CalendarStoreTest, RulesFromLongAgoGiveTheWindowsOccurrences)
{
    struct Row
    {
        const char *what;
        QByteArray rules;
        QList<QDateTime> starts;
    };
    // The starts are worked out by hand. 14 December 2026 is 10,209 days after 1 January 1999, a
    // multiple of 3, so the daily rule hits it. UNTIL includes its own moment: 02:00 UTC is 03:00
    // in Berlin, the last of the four hours. The 363rd week lies 362 weeks after 6 January 2020,
    // on 14 December.
    const Row rows[] = {
        {"weekly since 2001", "DTSTART;TZID=Europe/Berlin:20010101T090000\r\nRRULE:FREQ=WEEKLY;BYDAY=MO,WE",
            {berlin(12, 14, 9), berlin(12, 16, 9), berlin(12, 21, 9)}},
        {"every third day since 1999, floating", "DTSTART:19990101T080000\r\nRRULE:FREQ=DAILY;INTERVAL=3",
            {berlin(12, 14, 8), berlin(12, 17, 8), berlin(12, 20, 8)}},
        {"a birthday since 1970", "DTSTART;VALUE=DATE:19701215\r\nRRULE:FREQ=YEARLY",
            {QDateTime(QDate(2026, 12, 15), QTime(0, 0))}},
        {"monthly since 2000", "DTSTART:20000115T100000Z\r\nRRULE:FREQ=MONTHLY;BYMONTHDAY=15", {berlin(12, 15, 11)}},
        {"hourly in seconds since 1970 until a time",
            "DTSTART:19700101T000000Z\r\nRRULE:FREQ=SECONDLY;INTERVAL=3600;UNTIL=20261214T020000Z",
            {berlin(12, 14, 0), berlin(12, 14, 1), berlin(12, 14, 2), berlin(12, 14, 3)}},
        // The 364th week would be 21 December.
        {"counted weeks since 2020", "DTSTART:20200106T120000Z\r\nRRULE:FREQ=WEEKLY;COUNT=363", {berlin(12, 14, 13)}},
    };
    for (const Row &row : rows) {
        const auto file = ICalendarFile::parse(oneEvent("e", row.rules));
        ASSERT_TRUE(file) << row.what;
        const auto events = file->occurrences(berlin(12, 14, 0), berlin(12, 22, 0));
        // An early start alone must not use up the budget: harmless rules of this age have to be
        // expanded in full.
        ASSERT_TRUE(events.complete) << row.what;
        QList<QDateTime> starts;
        for (const CalendarOccurrence &event : events.occurrences)
            starts << event.start.value_or(QDateTime());
        EXPECT_EQ(starts, row.starts) << row.what;
    }
}

TEST_F(CalendarStoreTest, AFileOfHostileRulesEndsOverBudgetInsteadOfWalkingForAges)
{
    // Filters that never or rarely match make libical look one unit at a time; counted rules
    // must be walked from their start.
    const QByteArray hostile[] = {
        everySecondSince1970(),
        oneEvent("never", "DTSTART:20260101T000000\r\nRRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30"),
        oneEvent("never-hourly", "DTSTART:19700101T000000\r\nRRULE:FREQ=HOURLY;BYMONTH=2;BYMONTHDAY=30"),
        oneEvent("counted", "DTSTART:19700101T000000Z\r\nRRULE:FREQ=MINUTELY;COUNT=100000000;BYDAY=MO"),
        oneEvent("counted-never", "DTSTART:19700101T000000Z\r\nRRULE:FREQ=SECONDLY;COUNT=5;BYMONTH=2;BYMONTHDAY=30"),
    };
    for (const QByteArray &text : hostile) {
        const auto file = ICalendarFile::parse(text);
        ASSERT_TRUE(file);
        const OwnWait wait(QCoreApplication::applicationPid());
        const auto events = file->occurrences(berlin(11, 23, 0), berlin(1, 4, 0, 0, 2027));
        // Never hit on a working build, however loaded; a regression takes minutes.
        EXPECT_LT(wait.ownMs(), 20000) << text.left(200).toStdString();
        // A quiet filter may finish: then it found nothing.
        EXPECT_TRUE(events.occurrences.isEmpty()) << text.left(200).toStdString();
    }
    // `complete` is asserted only for the flood, which cannot finish within the budget. In the
    // loop above a filter without matches may or may not reach its end.
    EXPECT_FALSE(
        ICalendarFile::parse(everySecondSince1970())->occurrences(berlin(12, 14, 0), berlin(12, 15, 0)).complete);
}

TEST_F(CalendarStoreTest, AFileOverBudgetShowsItsPlainEventsAndSaysSoOnce)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    QByteArray flood = everySecondSince1970();
    // Put in after the ten flooding events, so the plain one must still be shown when the budget
    // has already been spent on what stands before it.
    flood.insert(flood.lastIndexOf("END:VCALENDAR"),
        "BEGIN:VEVENT\r\nUID:plain\r\nSUMMARY:Stand-up\r\nDTSTART:20261215T090000Z\r\nEND:VEVENT\r\n");
    write(folder + "/flood.ics", flood);
    write(folder + "/work.ics", calendarText("Work", "Design review"));
    CalendarStoreLinux store(options());
    QStringList lines;
    Log::setSink([&](Log::Level, const QString &line) { lines << line; });
    EXPECT_EQ(summaries(thisWeek(store)), (QStringList {"Stand-up", "Design review"}));
    // Asked a second time on purpose: the events must be the same again, while the log gets no
    // second line about the file. Stand-up, on the 15th, comes before Design review, on the 14th,
    // because the events follow the order of the files.
    EXPECT_EQ(summaries(thisWeek(store)), (QStringList {"Stand-up", "Design review"}));
    Log::setSink({});
    const QStringList skipped = lines.filter(QStringLiteral("flood.ics"));
    ASSERT_EQ(skipped.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(skipped.first().contains(QStringLiteral("flood.ics was skipped"))) << skipped.first().toStdString();
    QHash<QString, std::optional<QString>> notes;
    for (const CalendarInfo &calendar : store.calendars())
        notes.insert(calendar.identifier, calendar.note);
    // The note belongs to the file that ran over; its neighbour, read in full, has none.
    EXPECT_EQ(notes.value("flood.ics"), CalendarStoreLinux::kPartNote);
    EXPECT_EQ(notes.value("work.ics"), std::nullopt);
}

TEST_F(CalendarStoreTest, EveryCalendarLeftIncompleteSaysSoEvenWhenTheRefreshRanOut)
{
    // Four floods spend the refresh's budget; the fifth is left out for that, not for itself.
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int i = 1; i <= 5; ++i)
        write(folder + QStringLiteral("/flood%1.ics").arg(i), everySecondSince1970());
    CalendarStoreLinux store(options());
    (void)thisWeek(store);
    const QList<CalendarInfo> calendars = store.calendars();
    ASSERT_EQ(calendars.size(), 5);
    for (const CalendarInfo &calendar : calendars)
        EXPECT_EQ(calendar.note, CalendarStoreLinux::kPartNote) << calendar.identifier.toStdString();
}

TEST_F(CalendarStoreTest, TenThousandPlainEventsAllShow)
{
    // Only walking repeats is budgeted: a long plain calendar is read whole.
    ASSERT_TRUE(QDir().mkpath(folder));
    // A second apart, the events run from 08:00:00 to 10:46:39 UTC, so the whole ten thousand lie
    // on one day within the week.
    write(folder + "/big.ics", plainEvents(10000, QDate(2026, 12, 15)));
    CalendarStoreLinux store(options());
    EXPECT_EQ(thisWeek(store).size(), 10000);
    EXPECT_EQ(store.calendars().value(0).note, std::nullopt);
}

TEST_F(CalendarStoreTest, TextsFoldedOverThousandsOfLinesAreKeptToTheirStart)
{
    // One title folded over 120,000 continuation lines (9 MB, under the size limit): what a
    // view would have to lay out is cut as it is read, at a character's start.
    const auto folded = [](const QByteArray &name, const QByteArray &piece, int lines) {
        QByteArray text = name + ":" + piece;
        for (int i = 0; i < lines; ++i)
            text += "\r\n " + piece;
        return text + "\r\n";
    };
    const QByteArray x74(74, 'x');
    // Thirty whole characters to a piece, so the folding itself splits none. If half a character
    // turns up in the location, the cut made it.
    const QByteArray accented = QByteArray("\xc3\xa9").repeated(30); // "é" as two bytes each
    ASSERT_TRUE(QDir().mkpath(folder));
    write(folder + "/folded.ics",
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + folded("X-WR-CALNAME", x74, 300)
            + "BEGIN:VEVENT\r\nUID:long\r\nDTSTART:20261215T100000Z\r\nDTEND:20261215T110000Z\r\n"
            + folded("SUMMARY", x74, 120000) + folded("LOCATION", accented, 3000) + folded("DESCRIPTION", x74, 3000)
            + "END:VEVENT\r\n"
            + "BEGIN:VEVENT\r\nUID:short\r\nDTSTART:20261215T120000Z\r\nSUMMARY:Lunch\r\nEND:VEVENT\r\n"
            + "END:VCALENDAR\r\n");
    CalendarStoreLinux store(options());
    const QList<CalendarOccurrence> events = thisWeek(store);
    ASSERT_EQ(events.size(), 2);
    using TextBounds::Kind;
    // The limit depends on the kind of text: names for titles, a line for the location, a
    // paragraph for the notes. Comparing whole strings also shows that no space from the folding
    // is left and that no character is broken at the end.
    EXPECT_EQ(events[0].title, QString(TextBounds::maxClusters(Kind::Name), u'x'));
    EXPECT_EQ(events[0].location, QString(TextBounds::maxClusters(Kind::Line), QChar(0xe9)));
    EXPECT_EQ(events[0].notes, QString(TextBounds::maxClusters(Kind::Paragraph), u'x'));
    EXPECT_EQ(events[1].title, QStringLiteral("Lunch"));
    EXPECT_EQ(store.calendars().value(0).title, QString(TextBounds::maxClusters(Kind::Name), u'x'));
}

TEST_F(CalendarStoreTest, AFileOverTheSizeLimitShowsItsFirstEventsAndSaysSo)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    // Padding in each event's description takes the file past the limit.
    const QByteArray big = plainEvents(2000, QDate(2026, 12, 15), 8 * 1024);
    // Makes sure of the premise: should the limit be raised above these 16 MB, the test stops here
    // instead of failing further on for no visible reason.
    ASSERT_GT(big.size(), CalendarStoreLinux::kMaxSubscriptionBytes);
    write(folder + "/big.ics", big);
    CalendarStoreLinux store(options());
    QStringList lines;
    Log::setSink([&](Log::Level, const QString &line) { lines << line; });
    const QList<CalendarOccurrence> events = thisWeek(store);
    const QList<CalendarInfo> calendars = store.calendars();
    Log::setSink({});
    EXPECT_GT(events.size(), 1000);
    EXPECT_LT(events.size(), 2000);
    ASSERT_EQ(calendars.size(), 1);
    EXPECT_EQ(calendars.first().note, CalendarStoreLinux::kCutNote);
    // Both the events and the calendars were asked for, yet the file's size is reported once.
    EXPECT_EQ(lines.filter(QStringLiteral("big.ics is larger than 10 MiB")).size(), 1)
        << lines.join(u'\n').toStdString();
}

TEST(ICalendarCut, LinesLongerThanWhatIsKeptAreCutAtACharacterAndTheLinesAfterThemRead)
{
    using TextBounds::Kind;
    const QByteArray accented = QByteArray("\xc3\xa9"); // "é" in two bytes
    struct Case
    {
        const char *name;
        QByteArray line;
        QString title, location, notes;
    };
    // In the last case a value is made of pairs, a backslash and a comma, that read as one comma
    // each. A cut after an odd number of bytes would leave a lone backslash at the end, so the
    // expected location consists of commas alone.
    const Case cases[] = {
        {"a title of four million letters on one line", "SUMMARY:" + QByteArray(4'000'000, 'a'),
            QString(TextBounds::maxClusters(Kind::Name), u'a'), "Room 1", "Bring tea"},
        {"a description of a million two-byte letters", "DESCRIPTION:" + accented.repeated(1'000'000), "Talk",
            "Room 1", QString(TextBounds::maxClusters(Kind::Paragraph), QChar(0xe9))},
        {"a location of escapes, cut between a backslash and what it escapes",
            "LOCATION:" + QByteArray("\\,").repeated(100'000), "Talk", QString(TextBounds::maxClusters(Kind::Line), u','),
            "Bring tea"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The long line comes first, so the texts after it tell whether it ended where it should.
        const QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:long\r\n" + c.line
            + "\r\nSUMMARY:Talk\r\nLOCATION:Room 1\r\nDESCRIPTION:Bring tea\r\nDTSTART:20261215T100000Z\r\n"
              "DTEND:20261215T110000Z\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:next\r\nSUMMARY:Lunch\r\n"
              "DTSTART:20261215T120000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        // Even the shortest input, the one with 200,000 bytes of escapes, is over this bound, so
        // the long line must have been cut in all three cases. parse() below is given the full
        // text, not this shortened one.
        EXPECT_LT(ICalendarFile::boundLines(text).size(), 200'000);
        const auto file = ICalendarFile::parse(text);
        ASSERT_TRUE(file);
        // These tests run without the fixture's time zone. The window reaches from the 14th to the
        // 17th so that events around noon UTC on the 15th fall inside it whatever zone the machine
        // uses.
        const QList<CalendarOccurrence> events
            = file->occurrences(QDateTime(QDate(2026, 12, 14), QTime(0, 0)), QDateTime(QDate(2026, 12, 17), QTime(0, 0)))
                  .occurrences;
        ASSERT_EQ(events.size(), 2);
        // A property given twice is read from its first line, cut or not.
        EXPECT_EQ(events[0].title.value_or(QString()), c.title);
        EXPECT_EQ(events[0].location.value_or(QString()), c.location);
        EXPECT_EQ(events[0].notes.value_or(QString()), c.notes);
        EXPECT_EQ(events[1].title, QStringLiteral("Lunch"));
    }
}

TEST(ICalendarCut, TheStartOfAFileKeepsItsWholeEvents)
{
    const QByteArray head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:Cut\r\n";
    const QByteArray one = "BEGIN:VEVENT\r\nUID:1\r\nSUMMARY:One\r\nDTSTART:20261215T090000Z\r\nEND:VEVENT\r\n";
    // The title is itself the text that ends an event, but in the middle of a line, and the event
    // has no real end. Looking for the words anywhere in the text would keep this half event as a
    // whole one.
    const QByteArray two = "BEGIN:VEVENT\r\nUID:2\r\nSUMMARY:END:VEVENT\r\nDTSTART:20261215T100000Z\r\n";
    struct Case
    {
        const char *name;
        QByteArray start;
        QStringList summaries;
    };
    const Case cases[] = {
        {"cut inside the second event", head + one + two, {"One"}},
        {"cut inside the words that end an event", head + one + "BEGIN:VEVENT\r\nEND:VEV", {"One"}},
        {"cut before any event", head + "BEGIN:VEVENT\r\nUID:1\r\nSUMM", {}},
        {"cut right after an event", head + one, {"One"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // None of these starts has an END:VCALENDAR, yet the result must parse and keep the
        // calendar's name, even when no event is left.
        const auto file = ICalendarFile::parse(ICalendarFile::cutToWholeEvents(c.start));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->title(), QStringLiteral("Cut"));
        QStringList summaries;
        // `occurrences` at the end is a data member of the returned object, so the loop's
        // reference keeps that whole temporary object alive. A getter returning a reference in its
        // place could leave the loop with a dangling one.
        for (const CalendarOccurrence &event :
            file->occurrences(QDateTime(QDate(2026, 12, 14), QTime(0, 0)), QDateTime(QDate(2026, 12, 17), QTime(0, 0)))
                .occurrences)
            summaries << event.title.value_or(QString());
        EXPECT_EQ(summaries, c.summaries);
    }
}

TEST_F(CalendarStoreTest, ADownloadedCopyIsPrivateWhateverTheUmask)
{
    const LoopbackHttp allowed;
    FakeHttpServer server;
    server.route("/team.ics", HttpResponse::json(calendarText("Team", "Offsite"), 200));
    QDir().mkpath(folder);
    write(folder + "/subscriptions.txt", (server.baseUrl() + "/team.ics").toUtf8() + "\n");
    const mode_t previous = ::umask(0);
    CalendarStoreLinux store(options());
    int changes = 0;
    store.setChangeHandler([&] { ++changes; });
    store.refresh();
    // The outcome is kept in a variable and asserted only after the umask is restored. The umask
    // belongs to the whole process, and an ASSERT here would return with it still at 0 for the
    // tests that follow.
    const bool downloaded = waitUntil([&] { return changes == 1; });
    ::umask(previous);
    ASSERT_TRUE(downloaded);
    const auto mode = [](const QString &path) {
        struct stat st
        {
        };
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
    };
    const QDir cache(options().cacheFolder);
    EXPECT_EQ(mode(cache.path()), 0700u);
    const QStringList copies = cache.entryList(QDir::Files);
    // Without this check an empty cache folder would pass, since the loop below would have nothing
    // to look at.
    ASSERT_FALSE(copies.isEmpty());
    for (const QString &copy : copies)
        EXPECT_EQ(mode(cache.filePath(copy)), 0600u) << copy.toStdString();
}
