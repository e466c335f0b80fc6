// Every file the program keeps and reads again, with something hostile in its place: a FIFO, a
// link to /dev/zero, a file past any size limit, a directory. Reading never waits or fills
// memory, the thing is set aside with a log line, and the program has what it has with no file.
#include "../core/ForkedChild.h"
#include "WidgetDataStore.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "platform/CalendarStoreLinux.h"
#include "platform/LinuxLoginItem.h"
#include "services/LocalStore.h"
#include "services/MeetingStore.h"
#include "services/update/RefusedVersions.h"
#include "support/HostileFile.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Past every stored file's limit (the meeting transcripts' 64 MiB is the largest).
constexpr qint64 kOversizedBytes = 64 * 1024 * 1024 + 1;
constexpr auto kSubscription = "https://calendar.example.invalid/team.ics";

CalendarStoreLinux::Options calendarOptions()
{
    CalendarStoreLinux::Options options;
    options.folder = Paths::applicationSupport() + QStringLiteral("/calendars");
    options.cacheFolder = Paths::cacheHome() + QStringLiteral("/quillbeam/calendars");
    return options;
}

// What the program has from the calendar files: the calendars' titles. Looked at twice, as the
// program does on every refresh: what the first look set aside is gone by the second.
QString calendarTitles()
{
    CalendarStoreLinux store(calendarOptions());
    (void)store.calendars();
    QStringList titles;
    for (const CalendarInfo &info : store.calendars())
        titles << info.title;
    return titles.join(QLatin1Char(','));
}

QString text(const std::optional<QByteArray> &bytes)
{
    return bytes ? QString::fromUtf8(*bytes) : QStringLiteral("nothing");
}

struct StoredFileRow
{
    const char *name;
    std::function<QString()> path;
    // What the program has from the file, reading it as it does in its normal course.
    std::function<QString()> read;
    // Kinds the reader leaves where they are, by design.
    QList<Hostile> leftInPlace = {};
    std::function<bool()> prepare = [] { return true; };
};

class StoredFilesTest : public ::testing::Test
{
protected:
    TemporaryHome home;
};

TEST_F(StoredFilesTest, SomethingHostileInAStoredFilesPlaceIsSetAsideAndTheProgramGoesOnWithout)
{
    const StoredFileRow rows[] = {
        {"the preferences", [] { return Paths::preferencesFile(); },
            [] {
                Defaults defaults(Paths::preferencesFile());
                defaults.registerDefaults({{"hoverDelay", 0.3}});
                const QString value = QString::number(defaults.doubleValue("hoverDelay"));
                // As the settings do at start.
                (void)defaults.setAsideIfUnreadable();
                return value;
            }},
        {"the helper's status file", [] { return Defaults(Paths::preferencesFile()).statusFilePath(); },
            [] {
                const QString tapActive = Defaults(Paths::preferencesFile()).boolValue("helperTapActive")
                    ? QStringLiteral("on")
                    : QStringLiteral("off");
                // The helper's next report.
                Defaults helper(Paths::preferencesFile());
                (void)helper.setValue("helperHeartbeat", 1.0);
                return tapActive;
            }},
        {"WidgetData/todos.json", [] { return WidgetDataStore::todosPath(); },
            [] {
                const auto todos = WidgetDataStore::readTodos(WidgetDataStore::todosPath());
                return todos ? QString::number(todos->size()) : QStringLiteral("nothing");
            }},
        {"WidgetData/nowplaying.json", [] { return WidgetDataStore::nowPlayingPath(); },
            [] {
                const auto snapshot = WidgetDataStore::readSnapshot(WidgetDataStore::nowPlayingPath());
                return snapshot ? snapshot->title : QStringLiteral("nothing");
            }},
        {"WidgetData/nowplaying-artwork.png", [] { return WidgetDataStore::artworkPath(); },
            [] { return text(WidgetDataStore::readArtwork(WidgetDataStore::artworkPath())); }},
        {"the sealed face enrolment",
            [] { return LocalStore::directory() + QLatin1Char('/') + QLatin1String(LocalStore::kFaceEnrollmentItem); },
            [] { return text(LocalStore::readSecret(QLatin1String(LocalStore::kFaceEnrollmentItem))); }},
        {"the sealed login password",
            [] { return LocalStore::directory() + QLatin1Char('/') + QLatin1String(LocalStore::kLoginPasswordItem); },
            [] { return text(LocalStore::readSecret(QLatin1String(LocalStore::kLoginPasswordItem))); }},
        {"a meeting's transcript",
            [] { return MeetingStore::folder() + QStringLiteral("/0F8FAD5B-D9CB-469F-A165-70867728950E.json"); },
            [] { return QString::number(MeetingStore::load(MeetingStore::folder()).size()); }},
        {"a calendar file", [] { return calendarOptions().folder + QStringLiteral("/team.ics"); }, calendarTitles,
            // A folder is not listed as a calendar; a larger calendar is read up to its limit.
            {Hostile::Directory, Hostile::Oversized}},
        {"subscriptions.txt",
            [] {
                return calendarOptions().folder + QLatin1Char('/')
                    + QLatin1String(CalendarStoreLinux::kSubscriptionsFile);
            },
            calendarTitles},
        {"a subscribed calendar's copy",
            [] {
                return calendarOptions().cacheFolder + QLatin1Char('/')
                    + CalendarStoreLinux::subscriptionIdentifier(QString::fromLatin1(kSubscription)).mid(13)
                    + QStringLiteral(".ics");
            },
            calendarTitles, {Hostile::Oversized},
            [] {
                QFile list(calendarOptions().folder + QLatin1Char('/')
                    + QLatin1String(CalendarStoreLinux::kSubscriptionsFile));
                return Paths::ensurePrivateDir(calendarOptions().folder) && list.open(QIODevice::WriteOnly)
                    && list.write(QByteArray(kSubscription) + '\n') > 0;
            }},
        {"the refused update versions", [] { return RefusedVersions::path(); },
            [] { return RefusedVersions::read().join(QLatin1Char(',')); }},
        {"the autostart entry", [] { return Paths::configHome() + QStringLiteral("/autostart/quillbeam.desktop"); },
            [] {
                const LinuxLoginItem item(Paths::configHome() + QStringLiteral("/autostart/quillbeam.desktop"),
                    QStringLiteral("/nonexistent/quillbeam"));
                return item.isEnabled() ? QStringLiteral("enabled") : QStringLiteral("not enabled");
            }},
    };
    const Hostile kinds[] = {Hostile::Fifo, Hostile::LinkToDevZero, Hostile::Oversized, Hostile::Directory};
    for (const StoredFileRow &row : rows) {
        for (const Hostile kind : kinds) {
            SCOPED_TRACE(std::string(row.name) + ", " + nameOf(kind));
            const TemporaryHome own;
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                const QString path = row.path();
                const QFileInfo info(path);
                if (!Paths::ensurePrivateDir(info.absolutePath()) || !row.prepare())
                    ::_exit(1);
                const QString withoutFile = row.read();
                // What the reading wrote (the helper's report) makes way for the hostile thing.
                ::unlink(QFile::encodeName(path).constData());
                if (!makeHostile(kind, path, kOversizedBytes))
                    ::_exit(1);
                QStringList lines;
                Log::setSink([&](Log::Level, const QString &line) { lines << line; });
                const QString with = row.read();
                Log::setSink({});
                const bool leftInPlace = row.leftInPlace.contains(kind);
                if (!leftInPlace && with != withoutFile) {
                    qWarning("has %s, with no file %s", qPrintable(with), qPrintable(withoutFile));
                    ::_exit(2);
                }
                if (leftInPlace)
                    ::_exit(setAsideNames(path).isEmpty() ? 0 : 3);
                if (!setAsideOnceAs(path, keptKind(kind)))
                    ::_exit(3);
                struct stat st
                {
                };
                // Gone, or a fresh regular file the program wrote in its place.
                if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
                    ::_exit(4);
                const bool told = std::any_of(lines.cbegin(), lines.cend(), [&](const QString &line) {
                    return line.contains(path) && line.contains(QLatin1String("unreadable"));
                });
                if (!told) {
                    qWarning("lines: %s", qPrintable(lines.join('\n')));
                    ::_exit(5);
                }
                ::_exit(0);
            }
            const std::optional<int> status = waitForForkedChild(child, 30000);
            ASSERT_TRUE(status) << "reading waited for ever";
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
                << "step " << WEXITSTATUS(*status) << " (2: not what it has with no file, 3: not set aside, "
                << "4: still in place, 5: no log line)";
        }
    }
}

} // namespace
