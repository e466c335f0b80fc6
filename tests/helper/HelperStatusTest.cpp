/*
 * Drives the helper's reports and its volume-key tap with fake keys, audio and process entries
 * under a virtual clock, and reads the results back as the main program would. Two Defaults on one
 * preferences file play the two processes: HelperStatus writes through one, while the tests set
 * hideSystemHUD and read the report through the other. start() reports at once, and each further
 * 2000 ms of scheduler time brings a tick that looks again at the wish, the program, the trust and
 * the grab. The program's end comes from a real child process instead, so its test waits in real
 * time.
 */
#include "helper/HelperStatus.h"

#include "FakeProcesses.h"
#include "LogCapture.h"
#include "core/Defaults.h"
#include "core/Paths.h"
#include "helper/ProgramWatch.h"
#include "helper/VolumeKeyTap.h"
#include "support/FakeAudioOutput.h"
#include "support/FakeEventSound.h"
#include "support/FakeVolumeKeyGrab.h"
#include "support/TestEnvironment.h"
#include "support/VirtualScheduler.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

constexpr double kEpochSeconds = 1.8e9;

// The order of the members matters: tap, watch and status are built from the ones above them, and
// status, declared last among these, is destroyed before what it refers to.
class HelperStatusTest : public ::testing::Test
{
protected:
    // The main program's own view of the shared domain, as a second process would have it.
    Defaults &program() { return m_program; }
    Defaults &helperDefaults() { return m_helper; }

    // The child is really a sleep, listed in the fake process folder under the program's path.
    // FakeProcesses owns it; the pointer kept here stays good because each child is allocated on
    // its own.
    void runProgram() { m_programProcess = &processes.spawn(QStringLiteral("/usr/lib/quillbeam/bin/quillbeam")); }
    // Needs runProgram() first. The entry goes before the kill, so whoever reacts to the child's
    // end no longer finds it listed, and the process id is read while the child still has one.
    void endProgram()
    {
        processes.remove(m_programProcess->processId());
        m_programProcess->kill();
    }
    // Parses the file itself, past any Defaults, to show what is really on disk. A missing or
    // unreadable file gives an empty object.
    QJsonObject fileContents() const
    {
        QFile file(m_program.filePath());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }
    QJsonObject statusContents() const
    {
        QFile file(m_program.statusFilePath());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }
    double heartbeat() { return program().doubleValue(QStringLiteral("helperHeartbeat")); }
    bool tapActive() { return program().boolValue(QStringLiteral("helperTapActive")); }

    TemporaryHome home;
    Defaults m_helper {Paths::preferencesFile()};
    Defaults m_program {Paths::preferencesFile()};
    VirtualScheduler scheduler;
    FakeProcesses processes;
    FakeVolumeKeyGrab keys;
    FakeAudioOutput output;
    FakeEventSound sound;
    LogCapture log;
    VolumeKeyTap tap {keys, output, sound};
    ProgramWatch watch {processes.root()};
    // The clock follows virtual time in seconds: at 2000 ms it reads 1.8e9 + 2.0, which makes the
    // heartbeats exactly predictable.
    HelperStatus status {
        m_helper, tap, keys, watch, scheduler, [this] { return kEpochSeconds + double(scheduler.nowMs()) / 1000.0; }};

private:
    QProcess *m_programProcess = nullptr;
};

} // namespace

TEST_F(HelperStatusTest, NeverAskedItTakesNoKeysAndStillBeatsEveryTwoSeconds)
{
    runProgram();
    status.start();
    EXPECT_DOUBLE_EQ(heartbeat(), kEpochSeconds);
    scheduler.advance(2000);
    EXPECT_DOUBLE_EQ(heartbeat(), kEpochSeconds + 2.0);
    scheduler.advance(2000);
    EXPECT_DOUBLE_EQ(heartbeat(), kEpochSeconds + 4.0);
    EXPECT_EQ(keys.grabAttempts, 0);
    EXPECT_FALSE(tapActive());
    EXPECT_TRUE(program().boolValue(QStringLiteral("helperTrusted")));
    EXPECT_EQ(log.lines.value(0),
        QStringLiteral("QuillbeamHelper: started (pid %1)").arg(QCoreApplication::applicationPid()));
}

TEST_F(HelperStatusTest, OnlyATrueBooleanOrNonZeroNumberAsksForTheTap)
{
    runProgram();
    // One helper goes through the cases in turn, each starting from what the last one left: 1 must
    // keep a tap already installed, and the string "true" must not bring back one that is gone.
    // Undefined stands for a key that is absent.
    const std::pair<QJsonValue, bool> cases[] = {
        {true, true},
        {1, true},
        {false, false},
        {0, false},
        {QStringLiteral("true"), false},
        {QJsonValue(QJsonValue::Undefined), false},
    };
    status.start();
    for (const auto &[value, wanted] : cases) {
        if (value.isUndefined())
            ASSERT_TRUE(program().remove(QStringLiteral("hideSystemHUD")));
        else
            ASSERT_TRUE(program().setValue(QStringLiteral("hideSystemHUD"), value));
        scheduler.advance(2000);
        // The value is wrapped in an array for the message because a JSON document holds only an
        // array or an object.
        EXPECT_EQ(tap.isInstalled(), wanted) << QJsonDocument(QJsonArray {value}).toJson().constData();
        EXPECT_EQ(tapActive(), wanted);
    }
}

TEST_F(HelperStatusTest, WithoutTheProgramRunningTheTapStaysRemoved)
{
    ASSERT_TRUE(program().setValue(QStringLiteral("hideSystemHUD"), true));
    status.start();
    EXPECT_FALSE(tap.isInstalled());
    runProgram();
    // A program that starts later is noticed at the next tick.
    scheduler.advance(2000);
    EXPECT_TRUE(tap.isInstalled());
    EXPECT_TRUE(tapActive());
}

TEST_F(HelperStatusTest, TheProgramQuittingRemovesTheTapAtOnce)
{
    ASSERT_TRUE(program().setValue(QStringLiteral("hideSystemHUD"), true));
    runProgram();
    status.start();
    ASSERT_TRUE(tapActive());

    endProgram();
    // No virtual time passes: the program's end alone removes the tap.
    ASSERT_TRUE(waitUntil([&] { return !tap.isInstalled(); }));
    EXPECT_FALSE(tapActive());
    EXPECT_EQ(log.lines.last(), "QuillbeamHelper: volume-key tap removed");
}

TEST_F(HelperStatusTest, WithoutTrustTheTapIsNeverTriedAndTrustIsReported)
{
    keys.trusted = false;
    ASSERT_TRUE(program().setValue(QStringLiteral("hideSystemHUD"), true));
    runProgram();
    status.start();
    // Covers the report at the start and two ticks, three occasions on which a grab could have
    // been tried.
    scheduler.advance(4000);
    EXPECT_EQ(keys.grabAttempts, 0);
    EXPECT_FALSE(program().boolValue(QStringLiteral("helperTrusted")));
    EXPECT_FALSE(tapActive());

    keys.trusted = true;
    scheduler.advance(2000);
    EXPECT_TRUE(program().boolValue(QStringLiteral("helperTrusted")));
    EXPECT_TRUE(tapActive());
}

TEST_F(HelperStatusTest, ARefusedGrabIsTriedAgainEveryTick)
{
    keys.refusal = QStringLiteral("another program holds the volume keys");
    ASSERT_TRUE(program().setValue(QStringLiteral("hideSystemHUD"), true));
    runProgram();
    status.start();
    scheduler.advance(4000);
    // One attempt by start(), then one at 2000 ms and one at 4000 ms.
    EXPECT_EQ(keys.grabAttempts, 3);
    EXPECT_FALSE(tapActive());

    keys.refusal.clear();
    scheduler.advance(2000);
    EXPECT_TRUE(tapActive());
}

TEST_F(HelperStatusTest, AGrabLostWithTheDisplayIsTakenAgainAtTheNextTick)
{
    ASSERT_TRUE(program().setValue(QStringLiteral("hideSystemHUD"), true));
    runProgram();
    status.start();
    keys.loseGrab();
    scheduler.advance(2000);
    EXPECT_TRUE(tap.isInstalled());
    // The first attempt was made by start(), the second by the tick after the loss.
    EXPECT_EQ(keys.grabAttempts, 2);
}

TEST_F(HelperStatusTest, ReportsWriteOnlyTheHelpersKeysWhileTheProgramWritesItsOwn)
{
    ASSERT_TRUE(program().setValue(QStringLiteral("hideSystemHUD"), true));
    ASSERT_TRUE(program().setValue(QStringLiteral("helperBinaryFingerprint"), QStringLiteral("1234-5.0")));
    runProgram();
    status.start();
    for (int i = 0; i < 10; ++i) {
        // Program writes alternate with reports, so a helper that wrote back an older copy of the
        // domain file would lose one of these keys.
        ASSERT_TRUE(program().setValue(QStringLiteral("programKey%1").arg(i), i));
        scheduler.advance(2000);
    }
    const QJsonObject stored = fileContents();
    // The two keys set before the start and the ten from the loop; a helper key in this file would
    // raise the count.
    EXPECT_EQ(stored.size(), 2 + 10);
    EXPECT_EQ(stored.value("hideSystemHUD"), QJsonValue(true));
    EXPECT_EQ(stored.value("helperBinaryFingerprint"), QJsonValue(QStringLiteral("1234-5.0")));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(stored.value(QStringLiteral("programKey%1").arg(i)), QJsonValue(i));
    // The report lives in its own small file, readable and under the same keys.
    const QJsonObject report = statusContents();
    EXPECT_EQ(report.size(), 3);
    EXPECT_EQ(report.value("helperTapActive"), QJsonValue(true));
    EXPECT_EQ(report.value("helperTrusted"), QJsonValue(true));
    // Ten rounds of 2000 ms put the last report 20 seconds after the first.
    EXPECT_DOUBLE_EQ(report.value("helperHeartbeat").toDouble(), kEpochSeconds + 20.0);
    // And the helper never wrote a key of the program's: its own view holds them as the program left them.
    EXPECT_EQ(helperDefaults().storedKeys().size(), stored.size() + report.size());
}

TEST_F(HelperStatusTest, ReportsLeaveTheLargeDomainFileUntouched)
{
    // A full history and to-do list make the domain file large; a report every 2 s must not copy it.
    QJsonArray history;
    for (int i = 0; i < 1000; ++i)
        history.append(QStringLiteral("clip %1 with some text to make it weigh").arg(i));
    ASSERT_TRUE(program().setValue(QStringLiteral("clipboardHistory"), history));
    // Taken after the program's last write, so a later difference can only come from the reports.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(program().filePath()).constData(), &before), 0);
    runProgram();
    status.start();
    scheduler.advance(10000);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(program().filePath()).constData(), &after), 0);
    // Replacing the file by a rename would change its inode, and writing in place would change its
    // modification time, so both are compared.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    // Shows that five ticks did report; otherwise an untouched file would prove nothing.
    EXPECT_DOUBLE_EQ(heartbeat(), kEpochSeconds + 10.0);
    EXPECT_EQ(program().arrayValue(QStringLiteral("clipboardHistory"))->size(), 1000);
}

TEST_F(HelperStatusTest, AReportLeftInTheDomainFileByAnOlderHelperIsDroppedAtTheFirstReport)
{
    {
        QFile file(program().filePath());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The end of this block closes the file and flushes the text before the new Defaults reads
        // it.
        file.write(QByteArray(R"({"hideSystemHUD":false,"helperHeartbeat":5,"helperTrusted":false,"helperTapActive":true})"));
    }
    Defaults helper(program().filePath());
    // The old copy is not believed: the status file holds the report.
    EXPECT_FALSE(helper.hasStoredValue(QStringLiteral("helperHeartbeat")));
    // Its clock stands still and start() is not called: the single reportStatus() below does all
    // the work, without the scheduler.
    HelperStatus fresh {helper, tap, keys, watch, scheduler, [] { return kEpochSeconds; }};
    fresh.reportStatus();
    // All three helper keys are gone from the domain file while the program's own key stays. The
    // values read next, a new heartbeat instead of 5 and trust instead of false, therefore come
    // from the status file.
    EXPECT_EQ(fileContents(), (QJsonObject {{"hideSystemHUD", false}}));
    EXPECT_DOUBLE_EQ(heartbeat(), kEpochSeconds);
    EXPECT_TRUE(program().boolValue(QStringLiteral("helperTrusted")));
}
