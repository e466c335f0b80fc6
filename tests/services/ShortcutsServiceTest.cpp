// The shortcuts runner with fixture shortcuts run through the real quillbeam-shortcuts: run
// states and their timers on virtual time, failure sentences, stops that end the shortcut's
// children, the watchdog, the listing and the diagnostic report.
#include "NookControllersFixture.h"

#include "services/ShortcutsService.h"
#include "support/FixtureShortcuts.h"
#include "support/Wait.h"

#include <QDir>
#include <QProcess>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Runs fixture shell scripts through the real quillbeam-shortcuts tool and checks how the shared
// ShortcutsService reports them. Child processes live in real time, while the service's display
// times and watchdog follow the fixture's scheduler, so tests use waitUntil for what a process
// does and scheduler->advance for what a timer does. The constructor points the service at the
// tool, starts from a fresh shared instance and places three scripts that later listings count on.
// Tests that stop a run also read /proc to see that its whole process group is gone.
class ShortcutsServiceTest : public NookControllersFixture
{
protected:
    ShortcutsServiceTest()
    {
        // The program is static state that outlives a single test, so the destructor has to clear
        // it again; otherwise a test that points it at a fake script would leave that script to
        // the next one.
        ShortcutsService::setProgram(QStringLiteral(QB_BIN_DIR "/quillbeam-shortcuts"));
        ShortcutsService::resetSharedForTesting();
        // The bytes e2 80 99 are a curly apostrophe in UTF-8, and the hex escape ends at the t
        // because t is no hex digit. The service strips both prefixes from this line, which leaves
        // the sentence Boom.
        shortcut("Boom", "echo 'Error: The operation couldn\xe2\x80\x99t be completed. Boom' >&2\nexit 1\n");
        // Sleeps five real minutes, longer than the tests wait, so a run of it ends by a stop or
        // by the watchdog on virtual time and not by itself.
        shortcut("Sleepy", "sleep 300\n");
        shortcut("Hello", "echo hi\n");
    }
    ~ShortcutsServiceTest() override
    {
        ShortcutsService::resetSharedForTesting();
        ShortcutsService::setProgram({});
    }

    // The ASSERT needs a void function and returns only from this helper: after a failed write the
    // calling test still goes on.
    static void shortcut(const char *name, const QByteArray &body, const QString &folder = {})
    {
        ASSERT_TRUE(writeFixtureShortcut(name, body, folder));
    }

    static ShortcutsService &service() { return ShortcutsService::shared(); }
    // True for any state other than running, so also for an idle name that was never run. Callers
    // therefore check the state itself afterwards.
    static bool settled(const QString &name)
    {
        return waitUntil([&] { return service().state(name).kind != ShortcutRunState::Kind::running; }, 10'000);
    }

    // Live (not zombie) processes in the process group, with their command names.
    static QStringList groupMembers(qint64 group)
    {
        QStringList members;
        // Entries that are no process, and processes that end between this listing and the open,
        // are skipped because their stat file cannot be opened.
        const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString &pid : pids) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            // The command name stands in parentheses and may itself hold spaces or a closing
            // parenthesis, so the last one is searched. For "42 (a) b) S 1 40" the text after it
            // splits into S, 1 and 40: state, parent and group.
            const qsizetype close = line.lastIndexOf(')');
            if (close < 0)
                continue;
            // Skips the parenthesis and the space after it. A zombie keeps its /proc entry until
            // its parent reaps it, so state Z has to be left out or a wait for an empty group
            // could hang on a child that has already ended.
            const QList<QByteArray> fields = line.mid(close + 2).split(' ');
            // state ppid pgrp …
            if (fields.size() > 2 && fields.at(2).toLongLong() == group && fields.at(0) != "Z")
                members << QString::fromUtf8(line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1));
        }
        return members;
    }

    // Blocks until the tool ends, then joins all of its standard output before all of its error
    // output, whatever order they were written in. Expected texts have to follow that order.
    static std::pair<int, QString> runTool(const QStringList &arguments)
    {
        QProcess tool;
        tool.start(ShortcutsService::program(), arguments);
        tool.waitForFinished();
        return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError())};
    }
};

} // namespace

TEST_F(ShortcutsServiceTest, AFailedRunShowsItsSentenceForEightSeconds)
{
    service().run(QStringLiteral("Boom"));
    // The state changes inside run(), before the child's end can be delivered, so this check does
    // not race with the short script.
    EXPECT_EQ(service().state(QStringLiteral("Boom")), ShortcutRunState::running());
    ASSERT_TRUE(settled(QStringLiteral("Boom")));
    EXPECT_EQ(service().state(QStringLiteral("Boom")), ShortcutRunState::failed(QStringLiteral("Boom")));
    // One millisecond short of the limit the sentence must still show, and the next one clears it.
    // This works because the real time spent in settled() does not move the scheduler.
    scheduler->advance(ShortcutsService::kFailedShownMs - 1);
    EXPECT_EQ(service().state(QStringLiteral("Boom")).kind, ShortcutRunState::Kind::failed);
    scheduler->advance(1);
    EXPECT_EQ(service().state(QStringLiteral("Boom")), ShortcutRunState::idle());
}

TEST_F(ShortcutsServiceTest, ASuccessShowsForALittleAndAnUnknownNameFails)
{
    service().run(QStringLiteral("Hello"));
    ASSERT_TRUE(settled(QStringLiteral("Hello")));
    EXPECT_EQ(service().state(QStringLiteral("Hello")), ShortcutRunState::succeeded());
    scheduler->advance(ShortcutsService::kSucceededShownMs);
    EXPECT_EQ(service().state(QStringLiteral("Hello")), ShortcutRunState::idle());

    // An unknown name still goes through the tool. Its error line "Error: There is no shortcut
    // named Nope." loses the prefix and becomes the sentence.
    service().run(QStringLiteral("Nope"));
    ASSERT_TRUE(settled(QStringLiteral("Nope")));
    EXPECT_EQ(service().state(QStringLiteral("Nope")),
        ShortcutRunState::failed(QStringLiteral("There is no shortcut named Nope.")));
}

TEST_F(ShortcutsServiceTest, AStopEndsTheShortcutAndItsChildren)
{
    const QString name = QStringLiteral("Sleepy");
    service().run(name);
    // The process id doubles as the group id below, which relies on the child leading a process
    // group of its own.
    const qint64 group = service().runningProcessId(name);
    ASSERT_GT(group, 0);
    // The tool and the shell start before sleep does. Stopping earlier would not show that a
    // grandchild is ended too.
    ASSERT_TRUE(waitUntil([&] { return groupMembers(group).contains(QStringLiteral("sleep")); }))
        << groupMembers(group).join(u' ').toStdString();
    // A second run of a running name changes nothing.
    forgetTaps();
    service().run(name);
    EXPECT_EQ(levelTaps(), 0);
    EXPECT_EQ(service().runningProcessId(name), group);

    // The state takes the given sentence at once, while the processes may need a moment longer to
    // go, hence the wait that follows.
    service().stop(name, QStringLiteral("Stopped."));
    EXPECT_EQ(service().state(name), ShortcutRunState::failed(QStringLiteral("Stopped.")));
    EXPECT_TRUE(waitUntil([&] { return groupMembers(group).isEmpty(); }))
        << groupMembers(group).join(u' ').toStdString();
    // The stopped child's end is not a result.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(service().state(name), ShortcutRunState::failed(QStringLiteral("Stopped.")));
    scheduler->advance(ShortcutsService::kStoppedShownMs);
    EXPECT_EQ(service().state(name), ShortcutRunState::idle());
}

// Both runs share one name, so the service has to tell the first child's late end and its timer
// apart from those of the second.
TEST_F(ShortcutsServiceTest, ANewRunIsNotSettledByAStoppedOne)
{
    const QString name = QStringLiteral("Sleepy");
    service().run(name);
    const qint64 first = service().runningProcessId(name);
    service().stop(name, QStringLiteral("Stopped."));
    service().run(name);
    const qint64 second = service().runningProcessId(name);
    EXPECT_NE(first, second);
    EXPECT_TRUE(waitUntil([&] { return groupMembers(first).isEmpty(); }));
    // The predicate is never true, so this is a plain pause that gives the first child's exit time
    // to arrive.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(service().state(name), ShortcutRunState::running());
    // The old idle timer does not reset the new run either.
    scheduler->advance(ShortcutsService::kStoppedShownMs);
    EXPECT_EQ(service().state(name), ShortcutRunState::running());
    // Ends the second sleep, which would otherwise still be running when the test is over.
    service().stop(name, QStringLiteral("Stopped."));
}

TEST_F(ShortcutsServiceTest, TheWatchdogGivesUpAfterTenMinutes)
{
    const QString name = QStringLiteral("Sleepy");
    service().run(name);
    const qint64 group = service().runningProcessId(name);
    // Only virtual time moves here: the script has slept for a moment when the watchdog gives up
    // on it. Giving up ends the process group just as a stop does.
    scheduler->advance(ShortcutsService::kWatchdogMs - 1);
    EXPECT_EQ(service().state(name), ShortcutRunState::running());
    scheduler->advance(1);
    EXPECT_EQ(service().state(name), ShortcutRunState::failed(QStringLiteral("Gave up after 10 minutes.")));
    EXPECT_TRUE(waitUntil([&] { return groupMembers(group).isEmpty(); }));
}

TEST_F(ShortcutsServiceTest, FailureSentences)
{
    // The prefixes are stripped once each and in a fixed order, first "Error: " and then the
    // sentence about the operation, with either apostrophe. So "Error: Error: twice" keeps its
    // second "Error: ", and text in the reverse order keeps the one that follows. Blank output
    // gets the fallback sentence.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Error: The operation couldn\u2019t be completed. Reason\n"), QStringLiteral("Reason")},
        {QStringLiteral("Error: The operation couldn't be completed. Reason"), QStringLiteral("Reason")},
        {QStringLiteral("Error: Error: twice"), QStringLiteral("Error: twice")},
        {QStringLiteral("The operation couldn\u2019t be completed. Error: order"), QStringLiteral("Error: order")},
        {QStringLiteral("  \n"), QStringLiteral("Couldn't run this shortcut.")},
    };
    for (const auto &[error, sentence] : cases)
        EXPECT_EQ(ShortcutsService::message(error), sentence) << error.toStdString();
}

TEST_F(ShortcutsServiceTest, TheListingKeepsValidNamesSortedAndMarksMissingPins)
{
    // An executable script in the home folder stands in for the tool, so the test decides the
    // exact bytes of the listing.
    const QString fake = home.file(QStringLiteral("fake-shortcuts"));
    // Lines that are no name are left out, never trimmed into another name.
    shortcut("fake-shortcuts", "printf 'Zeta\\nalpha\\n  gamma \\n\\nBeta\\ndelta\\r\\n'\n", home.path());
    ShortcutsService::setProgram(fake);

    // Before the first listing has arrived nothing counts as missing, since the service cannot
    // know yet.
    EXPECT_FALSE(service().isMissing(QStringLiteral("Gone")));
    service().loadIfNeeded();
    EXPECT_TRUE(service().isLoading());
    ASSERT_TRUE(waitUntil([] { return service().hasLoaded(); }));
    EXPECT_FALSE(service().isLoading());
    // The order ignores case; by character code Beta and Zeta would come before alpha.
    EXPECT_EQ(service().available(), (QStringList {"alpha", "Beta", "Zeta"}));
    // Three of the six printed lines are dropped: the padded gamma, the empty one and delta with
    // its carriage return. Only two messages are expected for them.
    EXPECT_EQ(log.filter(QStringLiteral("is not listed")).size(), 2) << log.join(u'\n').toStdString();
    EXPECT_TRUE(service().isMissing(QStringLiteral("Gone")));
    EXPECT_FALSE(service().isMissing(QStringLiteral("Beta")));
    // With a listing already loaded this starts nothing, which is why isLoading() stays false
    // right after the call.
    service().loadIfNeeded();
    EXPECT_FALSE(service().isLoading());

    // An empty library marks nothing missing.
    shortcut("fake-shortcuts", "exit 0\n", home.path());
    service().reload();
    // hasLoaded() was already true from the first listing, so waiting on it could pass before the
    // new answer is in.
    ASSERT_TRUE(waitUntil([] { return !service().isLoading(); }));
    EXPECT_TRUE(service().available().isEmpty());
    EXPECT_FALSE(service().isMissing(QStringLiteral("Gone")));
}

TEST_F(ShortcutsServiceTest, TheToolListsAndRunsOnlyPlainFilesInTheFolder)
{
    shortcut(".Hidden", "exit 0\n");
    // QFile creates files without the execute bit, and that alone keeps this one out of the
    // listing.
    QFile plain(ShortcutsService::libraryFolder() + QStringLiteral("/NotExecutable"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ASSERT_TRUE(QDir(ShortcutsService::libraryFolder()).mkdir(QStringLiteral("Folder")));
    shortcut("Outside", "exit 0\n", home.path());

    EXPECT_EQ(runTool({QStringLiteral("list")}), std::make_pair(0, QStringLiteral("Boom\nHello\nSleepy\n")));
    // Every refusal gives the same sentence, so the caller does not learn whether the file exists.
    // The name goes in as it is: for "." the line ends in "named ..", the name followed by the
    // full stop.
    const QString refused[] = {QStringLiteral("../Outside"), QStringLiteral(".Hidden"), QStringLiteral("."),
        QStringLiteral(".."), QStringLiteral("Folder"), QStringLiteral("NotExecutable"), QString()};
    for (const QString &name : refused) {
        EXPECT_EQ(runTool({QStringLiteral("run"), name}),
            std::make_pair(1, QStringLiteral("Error: There is no shortcut named %1.\n").arg(name)))
            << name.toStdString();
    }
    EXPECT_EQ(runTool({QStringLiteral("run"), QStringLiteral("Hello")}), std::make_pair(0, QStringLiteral("hi\n")));
}

// The odd names carry a trailing or leading space, a line separator (U+2028), a vertical tab, a
// trailing tab, a byte that is not valid UTF-8 and a no-break space.
TEST_F(ShortcutsServiceTest, OddNamesAreNotListedAndEachListedRowRunsItsOwnFile)
{
    // Files whose names would show as "backup" (or not show at all), each writing its own name.
    const QByteArray odd[]
        = {"backup ", " backup", "backup\xe2\x80\xa8", "back\x0bup", "backup\t", "backup\xff", "backup\xc2\xa0"};
    const QByteArray folder = QFile::encodeName(ShortcutsService::libraryFolder());
    const QByteArray record = QFile::encodeName(home.file(QStringLiteral("ran.txt")));
    // Uses open() and write() on raw bytes because a name holding 0xff does not survive a
    // conversion to QString. Mode 0700 makes the script executable from the start.
    auto place = [&](const QByteArray &name) {
        // The name is written as hex, so odd bytes need no quoting in the shell and "backup"
        // becomes 6261636b7570. Appending means that a second script run by mistake would show in
        // the record too.
        const QByteArray body = "#!/bin/sh\nprintf '%s' '" + name.toHex() + "' >> '" + record + "'\n";
        const int fd = ::open((folder + '/' + name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0700);
        ASSERT_GE(fd, 0) << name.toHex().toStdString();
        ASSERT_EQ(::write(fd, body.constData(), size_t(body.size())), body.size());
        ::close(fd);
    };
    for (const QByteArray &name : odd)
        place(name);
    place("backup");

    const auto [status, listing] = runTool({QStringLiteral("list")});
    EXPECT_EQ(status, 0);
    // The messages can be counted in the listing text because runTool() adds the error output to
    // it.
    EXPECT_EQ(listing.count(QStringLiteral("is not listed")), qsizetype(std::size(odd))) << listing.toStdString();

    service().reload();
    ASSERT_TRUE(waitUntil([] { return service().hasLoaded(); }));
    EXPECT_EQ(service().available(), (QStringList {"backup", "Boom", "Hello", "Sleepy"}));
    service().run(QStringLiteral("backup"));
    ASSERT_TRUE(settled(QStringLiteral("backup")));
    EXPECT_EQ(service().state(QStringLiteral("backup")), ShortcutRunState::succeeded());
    QFile ran(home.file(QStringLiteral("ran.txt")));
    ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
    // An exact match shows that the plain file ran, once, and none of its lookalikes.
    EXPECT_EQ(ran.readAll(), QByteArray("backup").toHex());
}

TEST_F(ShortcutsServiceTest, TheDiagnosticReportHasItsSevenLines)
{
    QString report;
    // The report arrives through the callback, which writes to a local variable, so the test has
    // to wait here before it reads it.
    ShortcutsService::diagnose([&](const QString &text) { report = text; });
    ASSERT_TRUE(waitUntil([&] { return !report.isEmpty(); }));
    // The listing counts as one of the seven entries but spans three lines, so the text prints as
    // nine. The last entry is an empty second listing: five spaces and no line break.
    EXPECT_EQ(report,
        "library readable: true\n"
        "CLI  status=0 lines=3\n"
        "     stderr: \n"
        "     Boom\nHello\nSleepy\n"
        "2ND  status=-1 lines=0\n"
        "     stderr: No second listing of the shortcut scripts on this system.\n"
        "     ");
}

TEST_F(ShortcutsServiceTest, FixtureModeSucceedsAtOnceWithoutAChild)
{
    service().setForRendering({QStringLiteral("Fixture")}, {});
    service().run(QStringLiteral("Fixture"));
    EXPECT_EQ(service().state(QStringLiteral("Fixture")), ShortcutRunState::succeeded());
    // A process id of 0 means that no child belongs to the name.
    EXPECT_EQ(service().runningProcessId(QStringLiteral("Fixture")), 0);
    // In this mode a reload keeps the names that were set, although the library folder holds three
    // scripts.
    service().reload();
    EXPECT_EQ(service().available(), QStringList {QStringLiteral("Fixture")});
    scheduler->advance(ShortcutsService::kSucceededShownMs);
    EXPECT_EQ(service().state(QStringLiteral("Fixture")), ShortcutRunState::idle());
}
