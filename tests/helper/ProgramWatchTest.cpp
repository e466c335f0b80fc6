#include "helper/ProgramWatch.h"

#include "FakeProcesses.h"
#include "support/TestEnvironment.h"
#include "support/Wait.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

struct ListingCase
{
    const char *name;
    QString executable;
    bool counts;
};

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
    processes.add(4000001, GetParam().executable);
    ProgramWatch watch(processes.root());
    EXPECT_EQ(watch.isProgramRunning(), GetParam().counts);
}

INSTANTIATE_TEST_SUITE_P(Processes, ProgramListing, ::testing::ValuesIn(kListings),
    [](const ::testing::TestParamInfo<ListingCase> &info) { return std::string(info.param.name); });

TEST(ProgramWatch, ItsOwnProcessNeverCountsEvenUnderTheProgramsName)
{
    FakeProcesses processes;
    processes.add(::getpid(), QStringLiteral("/opt/quillbeam/bin/quillbeam"));
    ProgramWatch watch(processes.root());
    EXPECT_FALSE(watch.isProgramRunning());
}

TEST(ProgramWatch, AProgramOfAnotherSessionDoesNotCount)
{
    ScopedEnvironment environment;
    environment.set("XDG_RUNTIME_DIR", "/run/user/1000");
    FakeProcesses processes;
    processes.add(4000001, QStringLiteral("/opt/quillbeam/bin/quillbeam"), "/run/user/1000-other");
    ProgramWatch watch(processes.root());
    EXPECT_FALSE(watch.isProgramRunning());
    processes.add(4000002, QStringLiteral("/opt/quillbeam/bin/quillbeam"), "/run/user/1000");
    EXPECT_TRUE(watch.isProgramRunning());
}

TEST(ProgramWatch, TellsTheMomentTheWatchedProgramEnds)
{
    FakeProcesses processes;
    QProcess &program = processes.spawn(QStringLiteral("/opt/quillbeam/bin/quillbeam"));
    ProgramWatch watch(processes.root());
    int ended = 0;
    QObject::connect(&watch, &ProgramWatch::programEnded, [&] { ++ended; });
    ASSERT_TRUE(watch.isProgramRunning());

    processes.remove(program.processId());
    program.kill();
    ASSERT_TRUE(waitUntil([&] { return ended == 1; }));
    EXPECT_FALSE(watch.isProgramRunning());
}
