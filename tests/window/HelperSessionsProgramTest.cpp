// Two graphical logins of one user, each the real program on a private X server and bus of its
// own: each starts and keeps its own volume-key helper, and neither stops the other's.
#include "platform/ServiceRegistrarLinux.h"
#include "support/PrivateBus.h"
#include "support/ProgramHome.h"
#include "support/RunningProgram.h"
#include "support/UserSystemd.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// This test's helpers of this build whose environment names `display`. The runtime folder tells
// them from a helper of an earlier test whose display number was given out again.
QList<pid_t> helpersOn(const QString &display, const QString &runtime)
{
    const QString helper = QFileInfo(QStringLiteral(QB_BIN_DIR "/quillbeam-helper")).canonicalFilePath();
    QList<pid_t> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const pid_t pid = pid_t(entry.toInt(&numeric));
        if (!numeric || QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(entry)) != helper)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(entry));
        if (!environ.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> variables = environ.readAll().split('\0');
        if (variables.contains("DISPLAY=" + display.toUtf8())
            && variables.contains("XDG_RUNTIME_DIR=" + runtime.toUtf8()))
            found << pid;
    }
    return found;
}

struct Login
{
    XvfbSession xvfb;
    PrivateBus bus;
    RunningProgram program;
};

class HelperSessions : public ::testing::Test
{
protected:
    ~HelperSessions() override
    {
        // The helpers these programs started outlive them; they end with the test.
        for (const Login *login : {&first, &second}) {
            for (const pid_t pid : helpersOn(login->xvfb.display(), runtime()))
                ::kill(pid, SIGTERM);
        }
    }

    void start(Login &login)
    {
        auto environment = programHome(home.path(), login.xvfb.environment());
        ASSERT_TRUE(environment);
        environment->insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), login.bus.address());
        ASSERT_TRUE(login.program.start(QStringLiteral(QB_BIN_DIR "/quillbeam"), {}, *environment));
        ASSERT_TRUE(login.program.logged("Quillbeam: started\n")) << login.program.log().toStdString();
    }

    QString runtime() const { return home.filePath(QStringLiteral("runtime")); }

    QTemporaryDir home; // one user: one home for both logins
    Login first;
    Login second;
};

} // namespace

TEST_F(HelperSessions, EachLoginKeepsItsOwnHelperRunning)
{
    ASSERT_TRUE(first.xvfb.isRunning() && second.xvfb.isRunning());
    ASSERT_TRUE(first.bus.isRunning() && second.bus.isRunning());
    ASSERT_NO_FATAL_FAILURE(start(first));
    ASSERT_TRUE(
        waitUntil([&] { return helpersOn(first.xvfb.display(), runtime()).size() == 1; }, RunningProgram::kWaitMs * 2))
        << first.program.log().toStdString();
    ASSERT_NO_FATAL_FAILURE(start(second));
    ASSERT_TRUE(
        waitUntil([&] { return helpersOn(second.xvfb.display(), runtime()).size() == 1; }, RunningProgram::kWaitMs * 2))
        << second.program.log().toStdString();

    // For a minute (past the heartbeat checks at 12, 24 and 36 s), both keep theirs.
    const pid_t firstHelper = helpersOn(first.xvfb.display(), runtime()).constFirst();
    const pid_t secondHelper = helpersOn(second.xvfb.display(), runtime()).constFirst();
    const bool oneWent = waitUntil(
        [&] {
            return helpersOn(first.xvfb.display(), runtime()) != QList<pid_t> {firstHelper}
            || helpersOn(second.xvfb.display(), runtime()) != QList<pid_t> {secondHelper};
        },
        60000);
    EXPECT_FALSE(oneWent) << first.program.log().toStdString() << second.program.log().toStdString();
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("config/autostart/quillbeam-helper.desktop"))))
        << "no entry while the program does not start at login";
}

TEST_F(HelperSessions, AProgramRunEndsTheHelperItStartedAndNoOtherWithTheTest)
{
    ASSERT_TRUE(first.xvfb.isRunning() && first.bus.isRunning());
    auto environment = programHome(home.path(), first.xvfb.environment());
    ASSERT_TRUE(environment);
    environment->insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), first.bus.address());
    QProcess other;
    pid_t started = 0;
    {
        RunningProgram program;
        ASSERT_TRUE(program.start(QStringLiteral(QB_BIN_DIR "/quillbeam"), {}, *environment));
        ASSERT_TRUE(waitUntil(
            [&] { return helpersOn(first.xvfb.display(), runtime()).size() == 1; }, RunningProgram::kWaitMs * 2))
            << program.log().toStdString();
        started = helpersOn(first.xvfb.display(), runtime()).constFirst();
        // A helper of the same display and bus that this run did not start: someone else's.
        other.setProcessEnvironment(*environment);
        other.start(QStringLiteral(QB_BIN_DIR "/quillbeam-helper"), {});
        ASSERT_TRUE(other.waitForStarted() && waitUntilExecuted(other));
    }
    EXPECT_FALSE(helpersOn(first.xvfb.display(), runtime()).contains(started)) << "ended with the program's run";
    EXPECT_EQ(other.state(), QProcess::Running) << "not started by the run: left alone";
    other.terminate();
    other.waitForFinished();
}

// The same two logins where the user's systemd manager runs: one manager and one bus for both,
// as on a desktop that starts its session bus from the user manager.
TEST(HelperSessionsUnderSystemd, EachLoginKeepsItsOwnHelperUnitRunning)
{
    QTemporaryDir home;
    const auto base = programHome(home.path(), QProcessEnvironment::systemEnvironment());
    ASSERT_TRUE(base);
    const QString runtime = base->value(QStringLiteral("XDG_RUNTIME_DIR"));
    UserSystemd systemd(*base);
    if (!systemd.unavailable().isEmpty())
        GTEST_SKIP() << systemd.unavailable().toStdString();
    XvfbSession displays[2];
    RunningProgram programs[2];
    QList<pid_t> helpers;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(displays[i].isRunning());
        auto environment = programHome(home.path(), displays[i].environment());
        ASSERT_TRUE(environment);
        environment->insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), systemd.busAddress());
        ASSERT_TRUE(programs[i].start(QStringLiteral(QB_BIN_DIR "/quillbeam"), {}, *environment));
        const QString display = displays[i].display();
        const QString unit = *SystemdUserRegistrar::instanceName(display.toLatin1());
        ASSERT_TRUE(waitUntil([&] { return helpersOn(display, runtime).size() == 1; }, RunningProgram::kWaitMs * 2))
            << programs[i].log().toStdString();
        EXPECT_EQ(systemd.activeState(unit), QStringLiteral("active")) << unit.toStdString();
        EXPECT_FALSE(
            QFileInfo::exists(home.filePath(QStringLiteral("config/systemd/user/default.target.wants/")) + unit))
            << "no start at login while the program does not start at login";
        helpers << helpersOn(display, runtime).constFirst();
    }

    // For a minute (past the heartbeat checks at 12, 24 and 36 s), both keep theirs.
    const bool oneWent = waitUntil(
        [&] {
            return helpersOn(displays[0].display(), runtime) != QList<pid_t> {helpers[0]}
            || helpersOn(displays[1].display(), runtime) != QList<pid_t> {helpers[1]};
        },
        60000);
    EXPECT_FALSE(oneWent) << programs[0].log().toStdString() << programs[1].log().toStdString();
}
