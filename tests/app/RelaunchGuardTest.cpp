// The watched relaunch with real processes: a forked child takes the place of the program that
// installed an update and execs "the new version" (a shell script); the watcher it leaves behind
// starts "the version that ran before" (another script, which writes down why it was started)
// when the new one ends before it says it runs, or says nothing in time.
#include "app/RelaunchGuard.h"
#include "../core/ForkedChild.h"
#include "support/TestEnvironment.h"
#include "support/Wait.h"

#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kWatchMs = 1500;
constexpr int kWaitMs = 30000;

QString script(const TemporaryHome &home, const QString &name, const QByteArray &body)
{
    const QString path = home.file(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/bash\n" + body);
    file.close();
    file.setPermissions(file.permissions() | QFile::ExeOwner);
    return path;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A child that hands itself to the watched start of `newVersion` with `extra` arguments (-1
// when it could not fork).
pid_t forkWatched(const QString &newVersion, const QString &previous, const QList<QByteArray> &extra = {})
{
    // Made before the fork: the child only execs.
    QList<QByteArray> words {QFile::encodeName(newVersion)};
    words << extra;
    std::vector<char *> arguments;
    for (const QByteArray &word : std::as_const(words))
        arguments.push_back(const_cast<char *>(word.constData()));
    arguments.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        RelaunchGuard::execWatched(newVersion, previous, arguments, kWatchMs);
        ::_exit(120);
    }
    return child;
}

} // namespace

TEST(RelaunchGuard, ANewVersionThatHangsOrEndsGivesWayToTheVersionThatRan)
{
    const struct
    {
        const char *name;
        QByteArray newVersion;
        QByteArray why;
        // How the new version's process ended: by this signal, else by this exit status.
        int signal;
        int status;
    } cases[] = {
        {"it hangs without showing its notch", "exec sleep 600\n", "it did not show its notch in time", SIGTERM, 0},
        {"it hangs and will not end when asked", "trap '' TERM\nwhile :; do sleep 1; done\n",
            "it did not show its notch in time", SIGKILL, 0},
        {"it ends at once", "exit 3\n", "it ended before it had started", 0, 3},
    };
    for (const auto &c : cases) {
        TemporaryHome home;
        const QString told = home.file(QStringLiteral("told"));
        const QString newVersion = script(home, QStringLiteral("new"), c.newVersion);
        // The version that ran before writes down why it was started, and with what.
        const QString previous = script(home, QStringLiteral("previous"),
            "printf '%s|%s' \"$QUILLBEAM_RELAUNCH_FAILED\" \"$1\" > '" + QFile::encodeName(told) + ".part'\nmv '"
                + QFile::encodeName(told) + ".part' '" + QFile::encodeName(told) + "'\n");
        const pid_t child = forkWatched(newVersion, previous, {QByteArrayLiteral("--given")});
        ASSERT_GE(child, 0);
        const std::optional<int> ended = waitForForkedChild(child, kWaitMs);
        ASSERT_TRUE(ended) << c.name;
        if (c.signal) {
            EXPECT_TRUE(WIFSIGNALED(*ended) && WTERMSIG(*ended) == c.signal) << c.name << ": " << *ended;
        } else {
            EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == c.status) << c.name << ": " << *ended;
        }
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(told); }, kWaitMs)) << c.name;
        EXPECT_EQ(contents(told), c.why + "|--given") << c.name;
    }
}

TEST(RelaunchGuard, ANewVersionThatSaysItRunsIsLeftRunning)
{
    TemporaryHome home;
    const QString told = home.file(QStringLiteral("told"));
    const QString ran = home.file(QStringLiteral("ran"));
    // It says so on the descriptor it was handed, then ends in its own time, well after the
    // watch would have run out: the version that ran before is never started.
    const QString newVersion = script(home, QStringLiteral("new"),
        "printf 1 >&\"$QUILLBEAM_RELAUNCH_FD\"\nsleep " + QByteArray::number(2 * kWatchMs / 1000 + 1) + "\ntouch '"
            + QFile::encodeName(ran) + "'\n");
    const QString previous = script(home, QStringLiteral("previous"), "touch '" + QFile::encodeName(told) + "'\n");
    const pid_t child = forkWatched(newVersion, previous);
    ASSERT_GE(child, 0);
    const std::optional<int> ended = waitForForkedChild(child, kWaitMs);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << *ended;
    EXPECT_TRUE(QFile::exists(ran));
    EXPECT_FALSE(QFile::exists(told)) << "the watcher stood down";
}

// The new version is told its watcher's number, so that the end its watcher asks for (once it
// has said nothing in time) is never taken for a start: the watcher is the process that then
// becomes the version that ran before.
TEST(RelaunchGuard, TheNewVersionKnowsWhichProcessWatchesIt)
{
    TemporaryHome home;
    const QString named = home.file(QStringLiteral("named"));
    const QString told = home.file(QStringLiteral("told"));
    const QString newVersion = script(home, QStringLiteral("new"),
        "printf %s \"$QUILLBEAM_RELAUNCH_WATCHER\" > '" + QFile::encodeName(named) + "'\nexec sleep 600\n");
    const QString previous = script(home, QStringLiteral("previous"),
        "printf %s \"$$\" > '" + QFile::encodeName(told) + ".part'\nmv '" + QFile::encodeName(told) + ".part' '"
            + QFile::encodeName(told) + "'\n");
    const pid_t child = forkWatched(newVersion, previous);
    ASSERT_GE(child, 0);
    ASSERT_TRUE(waitForForkedChild(child, kWaitMs));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(told); }, kWaitMs));
    EXPECT_FALSE(contents(named).isEmpty());
    EXPECT_EQ(contents(named), contents(told));
    EXPECT_NE(contents(named), QByteArray::number(child)) << "not the new version itself";
}
