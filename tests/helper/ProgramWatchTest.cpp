/*
 * Checks which entry of a process listing ProgramWatch takes for the main program, what session it
 * reads from that entry, and how it tells of the program's end. Each test fills a FakeProcesses
 * tree, gives its root() to a ProgramWatch and asks isProgramRunning(). The entry's executable
 * path, process id, runtime folder and environment decide the answer. Where session() is checked,
 * isProgramRunning() has been called first. A watch may be built before an entry is added: the
 * next question still finds it.
 */
#include "helper/ProgramWatch.h"

#include "FakeProcesses.h"
#include "support/TestEnvironment.h"
#include "support/Wait.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

struct ListingCase
{
    const char *name;
    QString executable;
    bool counts;
};

// The file name has to match whole and in its case: a longer name such as quillbeam-helper fails,
// and so does Quillbeam. Linux adds " (deleted)" to the executable link of a process whose file
// has been unlinked, as an update does, so that ending must still match.
const ListingCase kListings[] = {
    {"TheProgramCounts", QStringLiteral("/opt/quillbeam/bin/quillbeam"), true},
    {"AProgramReplacedSinceItStartedCounts", QStringLiteral("/opt/quillbeam/bin/quillbeam (deleted)"), true},
    {"TheHelperDoesNotCount", QStringLiteral("/opt/quillbeam/bin/quillbeam-helper"), false},
    {"TheDesktopWidgetsDoNotCount", QStringLiteral("/opt/quillbeam/bin/quillbeam-widgets"), false},
    {"AnotherExecutableNameDoesNotCount", QStringLiteral("/usr/bin/Quillbeam"), false},
    {"AProcessWithoutAnExecutableDoesNotCount", QString(), false},
};

class ProgramListing : public ::testing::TestWithParam<ListingCase>
{
};

} // namespace

TEST_P(ProgramListing, FindsOnlyTheMainProgram)
{
    FakeProcesses processes;
    // The id must differ from the test's own, because a watch leaves out the process it runs in.
    processes.add(4000001, GetParam().executable);
    ProgramWatch watch(processes.root());
    EXPECT_EQ(watch.isProgramRunning(), GetParam().counts);
}

// The row's name becomes part of the test's name, so GoogleTest needs it unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Processes, ProgramListing, ::testing::ValuesIn(kListings),
    [](const ::testing::TestParamInfo<ListingCase> &info) { return std::string(info.param.name); });

TEST(ProgramWatch, ItsOwnProcessNeverCountsEvenUnderTheProgramsName)
{
    FakeProcesses processes;
    // The same path counts under another id in kListings, so here the id alone makes the answer
    // false.
    processes.add(::getpid(), QStringLiteral("/opt/quillbeam/bin/quillbeam"));
    ProgramWatch watch(processes.root());
    EXPECT_FALSE(watch.isProgramRunning());
}

TEST(ProgramWatch, AProgramOfAnotherSessionDoesNotCount)
{
    ScopedEnvironment environment;
    environment.set("XDG_RUNTIME_DIR", "/run/user/1000");
    FakeProcesses processes;
    // The folder begins with the helper's own "/run/user/1000", so comparing only the start would
    // wrongly accept it.
    processes.add(4000001, QStringLiteral("/opt/quillbeam/bin/quillbeam"), "/run/user/1000-other");
    ProgramWatch watch(processes.root());
    EXPECT_FALSE(watch.isProgramRunning());
    // The entry of the other session stays listed, so the watch has to pass over it and go on to
    // the matching one.
    processes.add(4000002, QStringLiteral("/opt/quillbeam/bin/quillbeam"), "/run/user/1000");
    EXPECT_TRUE(watch.isProgramRunning());
}

TEST(ProgramWatch, AHelperWithADisplayFollowsOnlyTheProgramOnIt)
{
    // Two logins of one user: one runtime folder, two displays.
    ScopedEnvironment environment;
    environment.set("XDG_RUNTIME_DIR", "/run/user/1000");
    environment.set("DISPLAY", ":1");
    FakeProcesses processes;
    processes.add(4000001, QStringLiteral("/opt/quillbeam/bin/quillbeam"), "/run/user/1000", {"DISPLAY=:0"});
    ProgramWatch watch(processes.root());
    EXPECT_FALSE(watch.isProgramRunning());
    processes.add(4000002, QStringLiteral("/opt/quillbeam/bin/quillbeam"), "/run/user/1000", {"DISPLAY=:1"});
    EXPECT_TRUE(watch.isProgramRunning());
    // value_or() makes a missing session a failed comparison instead of a read from an empty
    // optional.
    EXPECT_EQ(watch.session().value_or(ProgramSession()).display, QStringLiteral(":1"));
}

TEST(ProgramWatch, TellsTheMomentTheWatchedProgramEnds)
{
    FakeProcesses processes;
    QProcess &program = processes.spawn(QStringLiteral("/opt/quillbeam/bin/quillbeam"));
    ProgramWatch watch(processes.root());
    int ended = 0;
    QObject::connect(&watch, &ProgramWatch::programEnded, [&] { ++ended; });
    ASSERT_TRUE(watch.isProgramRunning());

    // The entry goes before the process is killed. The other way round, the question after the
    // signal could still find the dead program in the listing.
    processes.remove(program.processId());
    program.kill();
    ASSERT_TRUE(waitUntil([&] { return ended == 1; }));
    EXPECT_FALSE(watch.isProgramRunning());
}

TEST(ProgramWatch, TakesTheProgramsDisplayOnlyFromValuesThatAreWhatTheyClaim)
{
    // An authority file of this user's, one of another user's, and a folder.
    QTemporaryDir files;
    // Paths are kept as the bytes an environment holds; the expected session decodes them again
    // with decodeName().
    const QByteArray own = QFile::encodeName(files.filePath(QStringLiteral("own")));
    // Opening for writing creates the empty file, and the temporary QFile closes it at once.
    QFile(QFile::decodeName(own)).open(QIODevice::WriteOnly);
    QByteArray others = "/etc/passwd"; // root's
    // When the tests run as root, /etc/passwd would be the user's own file. A new file is then
    // given to user 1, which root is allowed to do.
    if (::getuid() == 0) {
        others = QFile::encodeName(files.filePath(QStringLiteral("others")));
        QFile(QFile::decodeName(others)).open(QIODevice::WriteOnly);
        ASSERT_EQ(::chown(others.constData(), 1, 1), 0);
    }
    // The folder belongs to this user, so it can be refused only for not being a plain file.
    const QByteArray folder = QFile::encodeName(files.path());

    struct Case
    {
        // The entries keep their order, which matters when a variable is named twice.
        QList<QByteArray> environment;
        // Empty when the environment names neither a usable display nor a Wayland session.
        std::optional<ProgramSession> session;
    };
    const Case cases[] = {
        {{"DISPLAY=:0"}, ProgramSession {":0", "", false}},
        {{"DISPLAY=:1.0", "XAUTHORITY=" + own}, ProgramSession {":1.0", QFile::decodeName(own), false}},
        {{"DISPLAY=localhost:10.0"}, ProgramSession {"localhost:10.0", "", false}},
        {{"DISPLAY=unix:3", "DISPLAY=:4"}, ProgramSession {"unix:3", "", false}}, // the first entry, as getenv
        // Not display names: nothing is handed to the X library.
        {{"DISPLAY="}, std::nullopt},
        {{"DISPLAY=:0 -auth /etc/shadow"}, std::nullopt},
        {{"DISPLAY=/tmp/.X11-unix/X0"}, std::nullopt},
        {{"DISPLAY=:"}, std::nullopt},
        {{"DISPLAY=:0\n"}, std::nullopt},
        // An authority that is not a plain file of this user's is left out.
        {{"DISPLAY=:0", "XAUTHORITY=" + others}, ProgramSession {":0", "", false}},
        {{"DISPLAY=:0", "XAUTHORITY=" + folder}, ProgramSession {":0", "", false}},
        {{"DISPLAY=:0", "XAUTHORITY=relative/Xauthority"}, ProgramSession {":0", "", false}},
        {{"DISPLAY=:0", "XAUTHORITY=" + folder + "/missing"}, ProgramSession {":0", "", false}},
        // A Wayland session is said so, with or without its X server for older programs.
        {{"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0"}, ProgramSession {":0", "", true}},
        {{"XDG_SESSION_TYPE=wayland"}, ProgramSession {"", "", true}},
        {{}, std::nullopt},
    };
    qint64 pid = 4100000;
    for (const Case &c : cases) {
        FakeProcesses processes;
        // The runtime folder is copied from the test's own environment, so the program counts as
        // one of this session and only the case's entries vary.
        processes.add(++pid, QStringLiteral("/opt/quillbeam/bin/quillbeam"), qgetenv("XDG_RUNTIME_DIR"), c.environment);
        ProgramWatch watch(processes.root());
        // A program without a usable display still counts as running; only its session is empty.
        ASSERT_TRUE(watch.isProgramRunning());
        EXPECT_EQ(watch.session(), c.session) << c.environment.join(' ').constData();
    }
}
