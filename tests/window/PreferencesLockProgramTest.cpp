// The real program under a private X server while another process holds the preferences file's
// lock: changes made meanwhile leave the main thread answering, and once the lock is let go
// they reach the file beside what that process wrote, nothing lost.
#include "DebugAnswer.h"
#include "ProgramDriver.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TEST_F(ProgramDriver, AHeldPreferencesLockLeavesTheProgramAnsweringAndLosesNothing)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const QString file = home() + QStringLiteral("/config/quillbeam/com.quillbeam.app.json");
    // This test's process stands for the other one (the helper, a second login).
    const int held = ::open(QFile::encodeName(file + QStringLiteral(".lock")).constData(),
        O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    qint64 slowest = 0;
    const char *changes[] = {"glass-on", "glass-off", "glass-on", "glass-off", "glass-on"};
    for (const char *change : changes) {
        send(QString::fromLatin1(change));
        const std::optional<qint64> ms = DebugAnswer::mediaReportMs(program, [&] { send(QStringLiteral("media")); });
        ASSERT_TRUE(ms) << program.log().toStdString();
        slowest = std::max(slowest, *ms);
    }
    // Before, each change waited up to 2 s for the lock on the main thread.
    EXPECT_LT(slowest, DebugAnswer::kPromptMs);
    EXPECT_FALSE(preferences().contains(QStringLiteral("liquidGlass"))) << "nothing written under the lock";

    // The holder writes a key of its own, then lets go.
    QJsonObject theirs = preferences();
    theirs.insert(QStringLiteral("theirs"), 7);
    {
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
        written.write(QJsonDocument(theirs).toJson(QJsonDocument::Compact));
    }
    ::close(held);
    EXPECT_TRUE(waitUntil([&] { return preferences().value(QStringLiteral("liquidGlass")).toBool(); },
        RunningProgram::kWaitMs))
        << program.log().toStdString();
    EXPECT_EQ(preferences().value(QStringLiteral("theirs")).toInt(), 7) << "the other process's key is kept";
    EXPECT_TRUE(preferences().value(QStringLiteral("hasSeenWelcome")).toBool());
}
